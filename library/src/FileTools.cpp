// FileTools: whole-file reading, line and character counts, and Exist.
//
// The members read the file in large blocks and find line ends with memchr; no
// line is copied on its own. A line ends at CR or CR LF (a LF alone is an
// ordinary character), and the two bytes of a CR LF may fall on either side of
// a block's end.
#include "kestrix/FileTools.h"

#include "Frame.h"
#include "kestrix/FileData.h"
#include "platform/files.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace kestrix {
namespace {

using platform::FileMode;
using platform::RuntimeError;
namespace err = platform::err;

constexpr size_t kBlock = 128 * 1024;
// The counts are 16-bit.
constexpr int32_t kMaxCount = 32767;
// A pipe or a device may never end (/dev/zero gives zeros for ever, a line
// that never ends): no more than this is read from one. Past it the member
// fails with Overflow, as a count past its limit does.
constexpr int64_t kStreamLimit = int64_t{64} << 20;

// Closes the file when the member ends, on every path (also after an
// overflow in the middle of a count).
struct CloseOnExit {
    int16_t number;
    ~CloseOnExit() { platform::FileClose(number); }
};

// Fills the record the way every member does and opens the file for reading.
// Names are handed to the system as UTF-8; the contents are Latin-1.
FileData OpenForReading(std::u16string name, std::u16string path) {
    FileData file;
    file.Name = std::move(name);
    file.Path = std::move(path);
    file.Number = platform::FreeFile();
#if defined(_WIN32)
    file.Address = file.Path + u"\\" + file.Name;
    // Two separators in front make a network name (\\server\share), which
    // names no local file and could wait on the network: refused.
    auto separator = [](char16_t c) { return c == u'\\' || c == u'/'; };
    if (file.Address.size() >= 2 && separator(file.Address[0]) && separator(file.Address[1]))
        throw platform::RuntimeError(platform::err::BadFileNameOrNumber);
#else
    file.Address = file.Path + u"/" + file.Name;
    // An empty folder before a full path joins to "//full/path": a network-style
    // name that POSIX leaves to the system and that names no local file, so
    // such an address is refused like any other bad file name.
    if (file.Address.starts_with(u"//") && !file.Address.starts_with(u"///"))
        throw platform::RuntimeError(platform::err::BadFileNameOrNumber);
#endif
    platform::FileOpen(file.Number, ToUtf8(file.Address), FileMode::Input);
    return file;
}

// The open file block by block.
class BlockReader {
public:
    explicit BlockReader(int16_t number) : number_(number), length_(platform::FileInputLength(number)) {
        // A small file needs no more than its own length (and one byte to see its end).
        size_ = length_ >= 0 ? static_cast<size_t>(std::min<int64_t>(length_ + 1, kBlock)) : kBlock;
        buffer_.reset(new char[size_]);
    }
    // The length of a regular file; -1 for a pipe or a device.
    int64_t Length() const { return length_; }
    // The next block; empty at the end of the file.
    std::string_view Next() {
        size_t n = platform::FileReadBytes(number_, buffer_.get(), size_);
        read_ += static_cast<int64_t>(n);
        if (length_ < 0 && read_ > kStreamLimit) throw RuntimeError(err::Overflow);
        return {buffer_.get(), n};
    }

private:
    int16_t number_;
    int64_t length_;
    int64_t read_ = 0;
    size_t size_;
    std::unique_ptr<char[]> buffer_;
};

const char* FindCr(const char* p, const char* end) {
    return static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(end - p)));
}

// Latin-1 bytes to 16-bit characters. In groups of 16, so that the compiler
// turns it into vector code also where it vectorises only loops of a known
// length.
void Widen(const char* src, size_t n, char16_t* dst) {
    const auto* s = reinterpret_cast<const unsigned char*>(src);
    size_t i = 0;
    for (; i + 16 <= n; i += 16)
        for (size_t k = 0; k < 16; ++k) dst[i + k] = s[i + k];
    for (; i < n; ++i) dst[i] = s[i];
}

void AppendWidened(std::u16string& text, const char* p, size_t n) {
    size_t at = text.size();
    text.resize(at + n);
    Widen(p, n, text.data() + at);
}

// Widen() onto the text, telling in the same pass whether a CR that is not
// followed by a LF is among the bytes (a CR in the last byte does not count:
// its LF may come with the next block). The compiler does not make one vector
// loop of the two jobs, so it is written out: 32 bytes a step with AVX2 where
// the processor has it, else 16 with SSE2 (every x86-64). The characters are
// made in a small piece that stays in the cache and then appended: growing
// the text first would fill it with zeros for nothing.
#if defined(__SSE2__) && defined(__GNUC__)
#define KESTRIX_AVX2 1
// Widens p[i..len) onto out[i..) 32 bytes a step while p[i + 32] may be read
// (i + 33 <= limit); gives where it stopped and sets *lone on a CR alone.
__attribute__((target("avx2"))) size_t WidenFindLoneCrAvx2(const unsigned char* p, size_t i, size_t len, size_t limit,
                                                           char16_t* out, bool* lone) {
    const __m256i cr = _mm256_set1_epi8('\r'), lf = _mm256_set1_epi8('\n');
    __m256i found = _mm256_setzero_si256();
    for (; i + 32 <= len && i + 33 <= limit; i += 32) {
        __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 1));
        found = _mm256_or_si256(found, _mm256_andnot_si256(_mm256_cmpeq_epi8(next, lf), _mm256_cmpeq_epi8(here, cr)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i))));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 16),
                            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16))));
    }
    if (!_mm256_testz_si256(found, found)) *lone = true;
    return i;
}
const bool kAvx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
#endif

bool AppendWidenedFindLoneCr(std::u16string& text, const char* src, size_t n) {
    const auto* s = reinterpret_cast<const unsigned char*>(src);
    constexpr size_t kPiece = 4096;
    char16_t piece[kPiece];
    bool lone = false;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    __m128i found = zero;
#endif
    for (size_t start = 0; start < n; start += kPiece) {
        const size_t len = std::min(kPiece, n - start);
        const unsigned char* p = s + start;
        size_t i = 0;
#if defined(KESTRIX_AVX2)
        if (kAvx2) i = WidenFindLoneCrAvx2(p, i, len, n - start, piece, &lone);
#endif
#if defined(__SSE2__)
        for (; i + 16 <= len && start + i + 17 <= n; i += 16) {
            __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
            found = _mm_or_si128(found, _mm_andnot_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(here, cr)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(piece + i), _mm_unpacklo_epi8(here, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(piece + i + 8), _mm_unpackhi_epi8(here, zero));
        }
#endif
        for (; i < len; ++i) {
            piece[i] = p[i];
            if (start + i + 1 < n && p[i] == '\r' && p[i + 1] != '\n') lone = true;
        }
        text.append(piece, len);
    }
#if defined(__SSE2__)
    lone = lone || _mm_movemask_epi8(found) != 0;
#endif
    return lone;
}

class FileTools final : public frame::Object<FileTools, _FileTools> {
public:
    static const frame::ClassDef& Definition();

    // The text is the file with every line end made CR LF, without the empty
    // lines before the first non-empty one and without the end of the last
    // line: the same as joining the lines with CR LF once a non-empty one has
    // been seen. CR LF pairs are copied as they are; only a CR alone gains its
    // LF, so a file with CR LF line ends is widened in bulk.
    Variant LoadData(Variant& FileName, Variant& FilePath) override {
        FileData file = OpenForReading(CStr(FileName), CStr(FilePath));
        CloseOnExit closer{file.Number};
        BlockReader in(file.Number);
        std::u16string text;
        if (in.Length() > 0) text.reserve(static_cast<size_t>(in.Length()));
        bool any = false;     // the file has a byte, so at least one line
        bool started = false; // a non-empty line has been seen
        bool afterCr = false; // the block before ended with a CR
        char last = 0, beforeLast = 0;
        for (std::string_view block = in.Next(); !block.empty(); block = in.Next()) {
            any = true;
            const char* p = block.data();
            const char* end = p + block.size();
            if (afterCr) {
                afterCr = false;
                if (*p == '\n') ++p;
                if (started) text += u'\n';
            }
            // Empty lines before the first non-empty one leave no trace.
            while (!started && p < end) {
                if (*p != '\r') {
                    started = true;
                    break;
                }
                if (++p == end)
                    afterCr = true;
                else if (*p == '\n')
                    ++p;
            }
            // Most blocks have no CR alone (line ends are CR LF, or there is no
            // CR at all): they are widened whole. A block with one is redone
            // line by line.
            const size_t at = text.size();
            if (p < end && !AppendWidenedFindLoneCr(text, p, static_cast<size_t>(end - p))) {
                afterCr = end[-1] == '\r';
            } else if (p < end) {
                text.resize(at);
                const char* run = p; // bytes copied as they are
                while (const char* cr = FindCr(p, end)) {
                    p = cr + 1;
                    if (p == end) {
                        afterCr = true;
                        break;
                    }
                    if (*p == '\n') {
                        ++p;
                        continue;
                    }
                    AppendWidened(text, run, static_cast<size_t>(p - run));
                    text += u'\n';
                    run = p;
                }
                AppendWidened(text, run, static_cast<size_t>(end - run));
            }
            beforeLast = block.size() >= 2 ? end[-2] : last;
            last = end[-1];
        }
        if (!any) return Variant();
        if (started) {
            if (afterCr) text += u'\n';
            // No CR LF after the last line.
            if (last == '\r' || (last == '\n' && beforeLast == '\r')) text.resize(text.size() - 2);
        }
        return Variant(std::move(text));
    }

    Variant NumLines(Variant& FileName, Variant& FilePath) override {
        FileData file = OpenForReading(CStr(FileName), CStr(FilePath));
        CloseOnExit closer{file.Number};
        BlockReader in(file.Number);
        int32_t count = 0;
        bool inLine = false; // bytes since the last line end
        bool afterCr = false;
        for (std::string_view block = in.Next(); !block.empty(); block = in.Next()) {
            const char* p = block.data();
            const char* end = p + block.size();
            if (afterCr) {
                afterCr = false;
                if (*p == '\n') ++p;
            }
            while (p < end) {
                const char* cr = FindCr(p, end);
                if (!cr) {
                    inLine = true;
                    break;
                }
                if (++count > kMaxCount) throw RuntimeError(err::Overflow);
                inLine = false;
                p = cr + 1;
                if (p == end)
                    afterCr = true;
                else if (*p == '\n')
                    ++p;
            }
        }
        if (inLine && ++count > kMaxCount) throw RuntimeError(err::Overflow);
        return Variant(static_cast<int16_t>(count));
    }

    Variant NumChars(Variant& FileName, Variant& FilePath) override {
        FileData file = OpenForReading(CStr(FileName), CStr(FilePath));
        CloseOnExit closer{file.Number};
        BlockReader in(file.Number);
        int32_t count = 0;
        bool afterCr = false;
        for (std::string_view block = in.Next(); !block.empty(); block = in.Next()) {
            const char* p = block.data();
            const char* end = p + block.size();
            if (afterCr) {
                afterCr = false;
                if (*p == '\n') ++p;
            }
            while (p < end) {
                const char* cr = FindCr(p, end);
                // Stops as soon as the count passes its limit, however long the line.
                count += static_cast<int32_t>((cr ? cr : end) - p);
                if (count > kMaxCount) throw RuntimeError(err::Overflow);
                if (!cr) break;
                p = cr + 1;
                if (p == end)
                    afterCr = true;
                else if (*p == '\n')
                    ++p;
            }
        }
        return Variant(static_cast<int16_t>(count));
    }

    bool Exist(std::u16string& FileName, Optional<std::u16string>& FilePath) override {
        try {
#if defined(_WIN32)
            std::u16string folder =
                FilePath.IsMissing() ? std::filesystem::current_path().u16string() : FilePath.Value();
#else
            std::u16string folder =
                FilePath.IsMissing() ? FromUtf8(std::filesystem::current_path().string()) : FilePath.Value();
#endif
            FileData file = OpenForReading(FileName, folder);
            platform::FileClose(file.Number);
            return true;
        } catch (...) {
            return false;
        }
    }
};

const frame::ClassDef& FileTools::Definition() {
    static const frame::ClassDef def =
        frame::Define<FileTools>(ids::FileTools)
            .Method("LoadData", 0x60030004, &_FileTools::LoadData, {"FileName", "FilePath"}, "Loads an entire file.")
            .Method("NumLines", 0x60030005, &_FileTools::NumLines, {"FileName", "FilePath"},
                    "Returns the number of lines in a file.  Cannot be used on an already open file.")
            .Method("NumChars", 0x60030006, &_FileTools::NumChars, {"FileName", "FilePath"},
                    "Returns the number of characters in a file.  Cannot be used on an already open file.")
            .Method("Exist", 0x60030007, &_FileTools::Exist, {"FileName", "FilePath"},
                    "Checks if the given file exists in the specified directory.")
            .NeverFails();
    return def;
}

} // namespace

KESTRIX_CLASS(FileTools);

} // namespace kestrix
