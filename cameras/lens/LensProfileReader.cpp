// The measured lens profile reader: a "LensProfile" line, header lines "Name: values" ("Format",
// "Arry", "Data"), then one line of numbers per grid point. The points are then brought into
// the frame the fit works in: centred on the grid's centre point, scaled by half the screen
// diagonal and turned so that the measured grid lines up with the expected one.
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>

#include "cameras/lens/LensText.h"
#include "cameras/lens/MeasuredCameraDistortion.h"

namespace QUtils {

namespace {

const char* const profileSource = "QUtils::MeasuredCameraDistortion::readLensProfile";

constexpr int maxDataItems = 60;
constexpr int profileGrowthStep = 100;

enum SampleColumn { COLUMN_X, COLUMN_Y, COLUMN_SCR_X, COLUMN_SCR_Y, COLUMN_DST_X, COLUMN_DST_Y, SAMPLE_COLUMNS };
const char* const sampleColumnNames[SAMPLE_COLUMNS] = {"X", "Y", "scrPosX", "scrPosY", "dstPosX", "dstPosY"};

bool sameWord(const char* word, int length, const char* name) {
    return std::strlen(name) == static_cast<size_t>(length) && std::strncmp(word, name, length) == 0;
}

// Visits the white-space separated words of text in order: visit(word, length, index) returns
// false to stop. Returns the number of words, or -1 when a visit stopped.
template <class Visit>
int forEachWord(const char* text, Visit visit) {
    int count = 0;
    for (const char* p = text;;) {
        while (lens::isCSpace(*p))
            ++p;
        if (!*p)
            return count;
        const char* end = p;
        while (*end && !lens::isCSpace(*end))
            ++end;
        if (!visit(p, static_cast<int>(end - p), count))
            return -1;
        ++count;
        p = end;
    }
}

// Reads every word of a line of numbers as "%lf" does, keeping the first `room` values: the
// number of words, or -1 when one does not read.
int readNumbers(const char* text, double* values, int room) {
    return forEachWord(text, [&](const char* word, int, int index) {
        double value;
        if (!lens::scanFiniteDouble(word, value))
            return false;
        if (index < room)
            values[index] = value;
        return true;
    });
}

// The reading of one profile, line by line. Each step returns false once the error is set.
class ProfileReader {
public:
    ProfileReader(ErrorRecordRef& error, LensProfileSamples& samples, LensGridBorder& border)
        : error(error), samples(samples), border(border) {}

    bool readLines(lens::LineReader& lines);
    const double* screenCorners() const { return screen; }

private:
    bool headerLine(const char* name, size_t nameLength, const char* values);
    bool startData();
    bool dataLine(const char* line, int lineNumber);

    ErrorRecordRef& error;
    LensProfileSamples& samples;
    LensGridBorder& border;
    bool inData = false;
    bool screenSeen = false;
    int dataCount = 0;
    int columns[SAMPLE_COLUMNS] = {-1, -1, -1, -1, -1, -1};
    double screen[4] = {};  // x0 y0 x1 y1 of the "Format" line
};

bool ProfileReader::readLines(lens::LineReader& lines) {
    int lineNumber = 1;
    for (lens::LineReader::Result r; (r = lines.next()) != lens::LineReader::End;) {
        ++lineNumber;
        // A line longer than the reader takes is not split in two: the file is not one we know.
        if (r == lens::LineReader::TooLong) {
            makeErrorRecord(error, profileSource, -3, "Format not recognized");
            return false;
        }
        const char* line = lines.text();
        const char* colon = inData ? nullptr : std::strchr(line, ':');
        if (colon) {
            if (!headerLine(line, static_cast<size_t>(colon - line), colon + 1))
                return false;
            continue;
        }
        // The first line without a colon ends the header and is the first data line.
        if ((!inData && !startData()) || !dataLine(line, lineNumber))
            return false;
    }
    return true;
}

bool ProfileReader::headerLine(const char* name, size_t nameLength, const char* values) {
    auto named = [&](const char* known) { return sameWord(name, static_cast<int>(nameLength), known); };
    if (named("Format")) {
        const int n = readNumbers(values, screen, 4);
        if (n < 0) {
            makeErrorRecord(error, profileSource, -8, "Bad floating-point number in `Format:' line");
            return false;
        }
        if (n != 4) {
            makeErrorRecord(error, profileSource, -5, "Bad format of `Format:' line");
            return false;
        }
        screenSeen = true;
    } else if (named("Arry")) {
        double numbers[4];
        const int n = readNumbers(values, numbers, 4);
        int index[4];
        const bool indicesRead = n == 4 && lens::truncateToInt(numbers[0], index[0]) && lens::truncateToInt(numbers[1], index[1]) &&
                                 lens::truncateToInt(numbers[2], index[2]) && lens::truncateToInt(numbers[3], index[3]);
        if (n < 0 || (n == 4 && !indicesRead)) {
            makeErrorRecord(error, profileSource, -8, "Bad floating-point number in `Format:' line");
            return false;
        }
        if (indicesRead)  // any other count is accepted and ignored
            border = LensGridBorder{index[0], index[2], index[1], index[3]};
    } else if (named("Data")) {
        // Each "Data" line names the columns afresh; among equal names the last wins.
        for (int& column : columns)
            column = -1;
        dataCount = forEachWord(values, [&](const char* word, int length, int index) {
            for (int c = 0; c < SAMPLE_COLUMNS; ++c)
                if (sameWord(word, length, sampleColumnNames[c]))
                    columns[c] = index;
            return true;
        });
        if (dataCount > maxDataItems) {
            makeErrorRecord(error, profileSource, -12, "Too many dataItems: %d\n", dataCount);
            return false;
        }
    }
    return true;
}

bool ProfileReader::startData() {
    for (int column : columns) {
        if (column < 0) {
            makeErrorRecord(error, profileSource, -4, "Bad format, `Data:' line contains insufficient info!");
            return false;
        }
    }
    if (!screenSeen) {
        makeErrorRecord(error, profileSource, -5, "Bad format, `Format:' line was not present");
        return false;
    }
    inData = true;
    return true;
}

bool ProfileReader::dataLine(const char* line, int lineNumber) {
    double values[maxDataItems];
    const int n = readNumbers(line, values, dataCount);
    LensProfileSample sample;
    if (n < 0 || (n == dataCount && !(lens::truncateToInt(values[columns[COLUMN_X]], sample.column) &&
                                      lens::truncateToInt(values[columns[COLUMN_Y]], sample.row)))) {
        makeErrorRecord(error, profileSource, -8, "Bad floating-point number at line #%d", lineNumber);
        return false;
    }
    if (n != dataCount) {
        makeErrorRecord(error, profileSource, -13, "Error on line %d: expected %d doubles, got %d", lineNumber, dataCount, n);
        return false;
    }
    if (samples.count() == maxLensProfileSamples) {
        makeErrorRecord(error, profileSource, -14, "Too many data points given (at most %d)", maxLensProfileSamples);
        return false;
    }
    sample.measured[0] = values[columns[COLUMN_SCR_X]];
    sample.measured[1] = values[columns[COLUMN_SCR_Y]];
    sample.expected[0] = values[columns[COLUMN_DST_X]];
    sample.expected[1] = values[columns[COLUMN_DST_Y]];
    *lens::appendGrowing(samples) = sample;
    return true;
}

// Median of the measured coordinate `axis` over the samples in grid column 0 (axis 0) or grid
// row 0 (axis 1).
double medianThroughCentre(const LensProfileSamples& samples, int axis, Table<double>& scratch) {
    scratch.setCount(0);
    for (int i = 0; i < samples.count(); ++i)
        if ((axis == 0 ? samples[i].column : samples[i].row) == 0)
            scratch.append(samples[i].measured[axis]);
    return medianOf(scratch);
}

void shiftMeasured(LensProfileSamples& samples, double ox, double oy) {
    for (int i = 0; i < samples.count(); ++i) {
        samples[i].measured[0] += ox;
        samples[i].measured[1] += oy;
    }
}

void scaleAbout(LensProfileSamples& samples, double cx, double cy, double h) {
    for (int i = 0; i < samples.count(); ++i) {
        LensProfileSample& s = samples[i];
        s.measured[0] = (s.measured[0] - cx) / h;
        s.measured[1] = (s.measured[1] - cy) / h;
        s.expected[0] = (s.expected[0] - cx) / h;
        s.expected[1] = (s.expected[1] - cy) / h;
    }
}

// The median turn from measured to expected directions (the difference is not wrapped).
double medianTurn(const LensProfileSamples& samples, Table<double>& scratch) {
    scratch.setCount(0);
    for (int i = 0; i < samples.count(); ++i) {
        const LensProfileSample& s = samples[i];
        if (s.expected[0] != 0.0 || s.expected[1] != 0.0)
            scratch.append(std::atan2(s.expected[1], s.expected[0]) - std::atan2(s.measured[1], s.measured[0]));
    }
    return medianOf(scratch);
}

void turnMeasured(LensProfileSamples& samples, double theta) {
    const double c = std::cos(theta), s = std::sin(theta);
    for (int i = 0; i < samples.count(); ++i) {
        double* m = samples[i].measured;
        const double x = m[0], y = m[1];
        m[0] = x * c - y * s;
        m[1] = x * s + y * c;
    }
}

}  // namespace

void MeasuredCameraDistortion::readLensProfile(ErrorRecordRef& error, const char* fileName,
                                               LensProfileSamples& samples) {
    error.release();
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(fileName ? std::fopen(fileName, "r") : nullptr, std::fclose);
    if (!file)
        return makeErrorRecord(error, profileSource, -1, "Cannot open input file `%s'", fileName ? fileName : "");
    lens::LineReader lines(file.get());
    const lens::LineReader::Result first = lines.next();
    if (first == lens::LineReader::End)
        return makeErrorRecord(error, profileSource, -2, "Short read");
    if (first == lens::LineReader::TooLong || !std::strstr(lines.text(), "LensProfile"))
        return makeErrorRecord(error, profileSource, -3, "Format not recognized");
    samples.setCount(0);
    ProfileReader reader(error, samples, gridBorder);
    if (!reader.readLines(lines))
        return;
    file.reset();

    if (samples.count() < 5)
        return makeErrorRecord(error, profileSource, -14, "Too little data points given");
    int centre = 0;
    while (centre < samples.count() && (samples[centre].column != 0 || samples[centre].row != 0))
        ++centre;
    if (centre == samples.count())
        return makeErrorRecord(error, profileSource, -15, "The central grid point (0, 0) was not present");

    Table<double> scratch(profileGrowthStep);
    const double mx = medianThroughCentre(samples, 0, scratch);
    const double my = medianThroughCentre(samples, 1, scratch);
    shiftMeasured(samples, samples[centre].expected[0] - mx, samples[centre].expected[1] - my);

    const double* screen = reader.screenCorners();
    const double cx = (screen[0] + screen[2]) * 0.5, cy = (screen[1] + screen[3]) * 0.5;
    const double dx = screen[2] - cx, dy = screen[3] - cy;
    const double h = std::sqrt(dx * dx + dy * dy);
    if (h == 0.0)
        return makeErrorRecord(error, profileSource, -21, "Screen size is zero");
    scaleAbout(samples, cx, cy, h);
    turnMeasured(samples, medianTurn(samples, scratch));
}

}  // namespace QUtils
