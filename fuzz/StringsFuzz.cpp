// The character string and the string hash table driven by a byte script and checked against
// plain standard-library models after every step.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "tools/descdump/CharString.h"
#include "tools/descdump/StringHashTable.h"

using QUtils::CharString;

namespace {

// The longest text a step may make: enough for every growth path of the string, small enough
// that repeated doubling cannot exhaust memory.
constexpr size_t maxTextLength = 1 << 16;

// Reads the script: bytes, and texts as a length byte then that many bytes (no terminators).
class Script {
public:
    // The bytes are borrowed, not copied, so the buffer must outlive the script.
    Script(const uint8_t* data, size_t size) : data(data), size(size) {}
    bool done() const { return pos >= size; }
    // Past the end this answers 0 instead of failing, so a step cut short by the end of the script
    // still completes with zero operands.
    uint8_t byte() { return pos < size ? data[pos++] : 0; }
    std::string text(int maxLength) {
        std::string t;
        // The length byte is reduced to 0..maxLength: with maxLength 24, a byte of 30 gives 30 %
        // 25 = 5 characters. The text also ends early when the script does.
        for (int n = byte() % (maxLength + 1); n > 0 && !done(); --n) {
            const char c = char(byte());
            // A zero byte inside the text would end it for c_str() but not for the std::string
            // model, and the two would disagree, so it becomes 'z'.
            t += c ? c : 'z';
        }
        return t;
    }

private:
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
};

// A string as the model sees it: absent (the null string) or a text.
struct Model {
    // A default Model matches a freshly constructed CharString, and its text stays empty for as
    // long as null is true.
    bool null = true;
    std::string text;
};

// Calls abort instead of assert, so the checks also hold in builds that define NDEBUG.
void check(bool ok) {
    if (!ok) std::abort();
}

// Compares every slot, not just the one a step changed, so a write that leaks through a shared
// buffer shows up in the other strings. A null string must report length 0, because its model's
// text is empty.
void checkStrings(const CharString* strings, const Model* models, int n) {
    for (int i = 0; i < n; ++i) {
        check((strings[i].ptr() == nullptr) == models[i].null);
        if (!models[i].null) check(models[i].text == strings[i].ptr());
        check(strings[i].length() == models[i].text.size());
    }
}

void runStrings(Script& script) {
    constexpr int n = 4;
    CharString strings[n];
    Model models[n];
    for (int steps = 0; steps < 64 && !script.done(); ++steps) {
        // The operation and both slot numbers are read before the switch, even where b is not
        // used. Changing these reads changes what every existing script does.
        const uint8_t op = script.byte();
        const int a = script.byte() % n;
        // b may equal a, which is how self-assignment and self-append are reached.
        const int b = script.byte() % n;
        CharString& s = strings[a];
        Model& m = models[a];
        switch (op % 9) {
            case 0: {
                const std::string t = script.text(24);
                s.set(t.c_str());
                m = {false, t};
                break;
            }
            case 1:
                s.set(nullptr);
                m = Model();
                break;
            case 2: {
                const std::string t = script.text(24);
                s.append(t.c_str());
                // Appending even an empty text to a null string must leave a non-null, empty
                // string.
                m.null = false;
                m.text += t;
                break;
            }
            case 3:
                s = strings[b];
                m = models[b];
                break;
            case 4: {
                // The copy is destroyed at the end of this case, so s must hold on to the text by
                // itself afterwards.
                CharString copy(strings[b]);
                s = copy;
                m = models[b];
                break;
            }
            case 5: {
                const size_t length = script.byte() % 32;
                // The terminator goes to p[length], so allocBuffer has to provide length + 1
                // bytes; length 0 still writes one.
                char* p = s.allocBuffer(length);
                std::memset(p, 'x', length);
                p[length] = '\0';
                m = {false, std::string(length, 'x')};
                break;
            }
            case 6:
                s.makeUnique();
                // The model is left alone because the text must not change. A null string has no
                // buffer and passes; any other must now be the sole holder of its own.
                check(!s.buffer() || s.buffer()->refCount == 1);
                break;
            case 7: {  // a tail of another (or the same) string's text
                const CharString& source = strings[b];
                if (!source.ptr()) break;
                // The modulus is size + 1, so the offset can reach the terminator: for a text of
                // 5, byte 11 gives 11 % 6 = 5, an empty tail.
                const size_t from = script.byte() % (models[b].text.size() + 1);
                const std::string tail = models[b].text.substr(from);
                // With a equal to b the argument points into the buffer that set is about to
                // replace, so set must not lose the text before reading it.
                s.set(source.ptr() + from);
                m = {false, tail};
                break;
            }
            case 8: {  // appending a string's own tail to itself doubles it: growth is bounded
                const CharString& source = strings[b];
                if (!source.ptr()) break;
                const size_t from = script.byte() % (models[b].text.size() + 1);
                const std::string tail = models[b].text.substr(from);
                // The length is tested on the model before either side changes, so a skipped step
                // leaves both as they were.
                if (m.text.size() + tail.size() > maxTextLength) break;
                s.append(source.ptr() + from);
                m.null = false;
                m.text += tail;
                break;
            }
        }
        checkStrings(strings, models, n);
    }
}

// Equal counts together with every model key being found also rule out extra keys in the table.
void checkTable(QUtils::StringHashTable<int>& table, const std::map<std::string, int>& model) {
    check(table.keyCount() == int(model.size()));
    for (const auto& entry : model) {
        const int* value = table.find(entry.first.c_str());
        check(value && *value == entry.second);
    }
}

void runTable(Script& script) {
    QUtils::StringHashTable<int> table;
    std::map<std::string, int> model;
    for (int steps = 0; steps < 64 && !script.done(); ++steps) {
        const uint8_t op = script.byte();
        switch (op % 4) {
            case 0:
            case 1: {
                const std::string key = script.text(8);
                const int value = script.byte();
                // An existing key keeps its first value in both containers: inserting "a" with 5
                // and then with 7 gives 5 each time, since emplace does not overwrite and returns
                // the entry already there.
                const int got = table.findOrInsert(key.c_str(), value);
                const auto inserted = model.emplace(key, value);
                check(got == inserted.first->second);
                break;
            }
            case 2: {  // many keys at once, so that the table grows through its sizes
                const std::string prefix = script.text(4);
                // Gives 0 to 1020 keys (255 * 4). Their values are compared in checkTable at the
                // end, unless a later clear drops them.
                const int count = script.byte() * 4;
                for (int i = 0; i < count; ++i) {
                    const std::string key = prefix + std::to_string(i);
                    table.findOrInsert(key.c_str(), i);
                    model.emplace(key, i);
                }
                break;
            }
            case 3:
                table.clear();
                model.clear();
                // Clearing must also bring a grown table back to 13 buckets, not just empty it.
                check(table.bucketCount() == 13);
                break;
        }
        // Once the script has run out this is the empty key, which is looked up like any other.
        const std::string probe = script.text(8);
        check((table.find(probe.c_str()) != nullptr) == (model.count(probe) != 0));
    }
    // The full comparison runs once after the loop; within it, single lookups and probes do the
    // checking.
    checkTable(table, model);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The low bit of the first byte picks the container, so the script proper starts at the second
    // byte.
    Script script(data + 1, size - 1);
    if (data[0] & 1)
        runTable(script);
    else
        runStrings(script);
    return 0;
}
