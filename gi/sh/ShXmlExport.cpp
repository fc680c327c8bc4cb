/*
 * Writes baked coefficients as one of four XML documents, which differ in their header lines,
 * channel count and whether they cover one object or all. Each public function passes its constant
 * Document to writeDocument, which checks that the coefficients are present, opens the output,
 * writes header and body, and commits. The Document steers every later choice, so the writers
 * share one path. Nothing is put in place unless commit succeeds.
 */
#include "gi/sh/ShXmlExport.h"

#include <cstdio>
#include <string>

#include "gi/sh/ShOutputFile.h"
#include "platform/os/ThreadCLocale.h"

namespace QUtils {

namespace {

// Works on one input character at a time, so the ampersands it adds are not escaped again: a
// less-than sign between two letters turns 3 characters into 6. Null text gives an empty string.
std::string escapeXml(const char* text) {
    std::string out;
    for (const char* c = text ? text : ""; *c; ++c) {
        switch (*c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += *c;
        }
    }
    return out;
}

// Bit flags, combined with | in a Document and tested with & in writeHeader.
enum Line : unsigned { SpaceLine = 1, NumObjectsLine = 2, BouncesLine = 4 };

struct Document {
    const char* mode;
    unsigned lines;   // which optional header lines it carries
    int channels;     // 1: "<f>" values; 3: "<r>", "<g>", "<b>"
    bool allObjects;
};

// The all-objects documents carry the object count, the one-object documents the space, and the
// interreflected ones also the bounces. The mode text is printed unescaped, so it must hold no XML
// special characters.
const Document documentA = {"All objects occlusion spherical harmonics", NumObjectsLine, 1, true};
const Document documentB = {"One object occlusion spherical harmonics", SpaceLine, 1, false};
const Document documentC = {"One object interreflected spherical harmonics", SpaceLine | BouncesLine, 3, false};
const Document documentD = {"All objects interreflected spherical harmonics", NumObjectsLine | BouncesLine, 3, true};

const char* tabs(int n) {
    static const char all[] = "\t\t\t\t\t\t\t\t";
    // Returns the tail of the eight-tab string: the array has 9 bytes with its terminator, so n =
    // 3 starts at offset 5 and leaves three tabs. n must lie in 0 to 8; the deepest use here is 6.
    return all + (sizeof all - 1) - n;
}

void writeHeader(FILE* f, const Document& doc, const ShXmlExportData& data) {
    std::fputs("<QuilSphericalHarmonics>\n", f);
    std::fputs("\t<header>\n", f);
    std::fprintf(f, "\t\t<version>%.3f</version>\n", 1.0);
    std::fprintf(f, "\t\t<mode>%s</mode>\n", doc.mode);
    std::fprintf(f, "\t\t<distribution>%s</distribution>\n", data.perNormal ? "per normal" : "per vertex");
    if (doc.lines & SpaceLine) std::fprintf(f, "\t\t<space>%s</space>\n", data.objectSpace ? "object" : "world");
    if (doc.lines & NumObjectsLine) std::fprintf(f, "\t\t<numObjects>%d</numObjects>\n", data.numObjects);
    // The file states the number of bands, one more than the order: order 2 is written as 3.
    std::fprintf(f, "\t\t<bands>%d</bands>\n", data.bandOrder + 1);
    std::fprintf(f, "\t\t<subdivs>%d</subdivs>\n", data.subdivs);
    if (doc.lines & BouncesLine) std::fprintf(f, "\t\t<bounces>%d</bounces>\n", data.bounces);
    std::fprintf(f, "\t\t<numChannels>%d</numChannels>\n", doc.channels);
    // Counts floats per sample, channels included: 9 coefficients in 3 channels are written as 27,
    // while data.numCoeffs stays the count per channel.
    std::fprintf(f, "\t\t<numCoeffs>%d</numCoeffs>\n", doc.channels * data.numCoeffs);
    std::fputs("\t</header>\n", f);
    std::fputs("\t<body>\n", f);
}

// The "floatCoeffs" element of one object, opened at depth - 1. The sample elements stand at
// depth, their index and values one deeper, "<f>" lines two deeper; "<r>", "<g>" and "<b>" lines
// always carry six tabs.
void writeSamples(FILE* f, const Document& doc, const ShXmlExportData& data, int depth, int sampleCount,
                  const float* coeffs) {
    const char* element = data.perNormal ? "normal" : "vertex";
    std::fprintf(f, "%s<floatCoeffs>\n", tabs(depth - 1));
    for (int j = 0; j < sampleCount; ++j) {
        std::fprintf(f, "%s<%s>\n", tabs(depth), element);
        std::fprintf(f, "%s<index>%d</index>\n", tabs(depth + 1), j);
        std::fprintf(f, "%s<values>\n", tabs(depth + 1));
        // The cast comes first so that the whole product is formed in size_t. With 9 coefficients
        // and 3 channels, sample 2 starts at float 54.
        const float* sample = coeffs + static_cast<size_t>(j) * data.numCoeffs * doc.channels;
        for (int k = 0; k < data.numCoeffs; ++k) {
            if (doc.channels == 1) {
                std::fprintf(f, "%s<f>%f</f>\n", tabs(depth + 2), static_cast<double>(sample[k]));
            } else {
                // Channels are interleaved within a coefficient, so k = 4 reads floats 12, 13 and
                // 14 of the sample.
                const float* rgb = sample + 3 * k;
                std::fprintf(f, "\t\t\t\t\t\t<r>%f</r>\n", static_cast<double>(rgb[0]));
                std::fprintf(f, "\t\t\t\t\t\t<g>%f</g>\n", static_cast<double>(rgb[1]));
                std::fprintf(f, "\t\t\t\t\t\t<b>%f</b>\n", static_cast<double>(rgb[2]));
            }
        }
        std::fprintf(f, "%s</values>\n", tabs(depth + 1));
        std::fprintf(f, "%s</%s>\n", tabs(depth), element);
    }
    std::fprintf(f, "%s</floatCoeffs>\n", tabs(depth - 1));
}

void writeOneObjectBody(FILE* f, const Document& doc, const ShXmlExportData& data) {
    std::fprintf(f, "\t\t<name>%s</name>\n", escapeXml(data.nodeName).c_str());
    std::fprintf(f, "\t\t<numFunctions>%d</numFunctions>\n", data.sampleCount);
    writeSamples(f, doc, data, 3, data.sampleCount, data.coeffs);
}

void writeAllObjectsBody(FILE* f, const Document& doc, const ShXmlExportData& data) {
    for (int i = 0; i < data.numObjects; ++i) {
        const ShExportObject& object = data.objects[i];
        std::fputs("\t\t<node>\n", f);
        std::fprintf(f, "\t\t\t<objectIdx>%d</objectIdx>\n", i);
        std::fprintf(f, "\t\t\t<name>%s</name>\n", escapeXml(object.name).c_str());
        std::fprintf(f, "\t\t\t<numFunctions>%d</numFunctions>\n", object.sampleCount);
        // The depth is 4 here, against 3 for a single object, because the samples sit inside a
        // node element.
        writeSamples(f, doc, data, 4, object.sampleCount, doc.channels == 1 ? object.occlusion : object.colour);
        std::fputs("\t\t</node>\n", f);
    }
}

// A null array is acceptable only when there is nothing to read from it, as with no samples or no
// coefficients.
bool hasCoefficients(int sampleCount, int numCoeffs, const float* coeffs) {
    return sampleCount <= 0 || numCoeffs <= 0 || coeffs;
}

// Whether every sample the document lists has its coefficients.
bool complete(const Document& doc, const ShXmlExportData& data) {
    if (!doc.allObjects) return hasCoefficients(data.sampleCount, data.numCoeffs, data.coeffs);
    if (data.numObjects > 0 && !data.objects) return false;
    for (int i = 0; i < data.numObjects; ++i) {
        const ShExportObject& object = data.objects[i];
        if (!hasCoefficients(object.sampleCount, data.numCoeffs, doc.channels == 1 ? object.occlusion : object.colour))
            return false;
    }
    return true;
}

int writeDocument(const Document& doc, const ShXmlExportData& data) {
    // Checked before the output is opened, so incomplete data never touches the disk and the
    // writers can index the arrays without further tests.
    if (!complete(doc, data)) return -1;
    const std::string path = std::string(data.fileName ? data.fileName : "") + ".xml";
    ShOutputFile out(path.c_str());
    if (!out.isOpen()) return -1;
    // Must be in place before the first number is printed, since printf takes its decimal point
    // from the locale and a comma would change the values' format. It lasts until the function
    // returns.
    ThreadCLocale cLocale;
    FILE* f = out.file();
    writeHeader(f, doc, data);
    if (doc.allObjects)
        writeAllObjectsBody(f, doc, data);
    else
        writeOneObjectBody(f, doc, data);
    std::fputs("\t</body>\n", f);
    std::fputs("</QuilSphericalHarmonics>", f);
    return out.commit() ? 0 : -1;
}

}  // namespace

int writeShXmlAllObjectsOcclusion(const ShXmlExportData& data) { return writeDocument(documentA, data); }
// Both one-object documents read data.coeffs, so the caller must supply the matching layout: one
// float per coefficient here, red-green-blue triples for the interreflected one.
int writeShXmlOneObjectOcclusion(const ShXmlExportData& data) { return writeDocument(documentB, data); }
int writeShXmlOneObjectInterreflected(const ShXmlExportData& data) { return writeDocument(documentC, data); }
int writeShXmlAllObjectsInterreflected(const ShXmlExportData& data) { return writeDocument(documentD, data); }

}  // namespace QUtils
