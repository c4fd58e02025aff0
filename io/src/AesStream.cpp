/*
 * Reads and writes a binary container held wholly in memory: a plain tag, then the payload and a
 * margin of padding, both scrambled by XOR with a repeating key. The reader unscrambles its image
 * once, when it is constructed, and the typed reads then move one cursor, mPosition, towards mEnd.
 * The writer gathers plain bytes in mMemorystream; building an image copies them to mBuffer, adds
 * the margin, scrambles the copy and puts the tag in front. A sealed image also carries a checksum
 * of the payload at the start of the margin. Both sides share one scrambling routine, since XOR
 * undoes itself, so its start point and key phase must stay the same for both.
 */
#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <string>

#include <corvantis/core/DLog.h>
#include <corvantis/io/AesStream.h>
#include <corvantis/io/scramble_internal.h>
#include <engine/errors.h>
#include <engine/files.h>

#include <unistd.h>

#ifndef CORVANTIS_CONTAINER_KEY
#error "CORVANTIS_CONTAINER_KEY must be set by the build"
#endif

namespace Corvantis::IO {
namespace {

// Numbers are copied between memory and the stream byte for byte, with no swapping, so a
// big-endian build would write files that other builds misread.
static_assert(std::endian::native == std::endian::little, "the container format is little-endian");

constexpr std::string_view kKeyText = CORVANTIS_CONTAINER_KEY;
static_assert(kKeyText.size() == 79, "the container key is 79 characters long");

// The key stream laid out over many periods, so scrambling runs in long vector-wide
// passes instead of one byte and one modulo at a time. 64 periods of 78 bytes are a
// whole number of 64-byte vectors.
struct KeyStream {
    // The stream repeats after 78 bytes, not 79: the last character of the key text never takes
    // part in scrambling, so stream byte 78 is key byte 0 again.
    static constexpr std::size_t kPeriod = kKeyText.size() - 1;
    // 64 periods make 4992 bytes, the longest run one kernel call covers.
    static constexpr std::size_t kPeriods = 64;
    std::uint8_t bytes[kPeriod * kPeriods] = {};
    constexpr KeyStream() {
        for (std::size_t i = 0; i < sizeof bytes; ++i) {
            bytes[i] = static_cast<std::uint8_t>(kKeyText[i % kPeriod]);
        }
    }
};

constexpr KeyStream kStream;

// The key's bytes, as the key stream and the readers of AESKey see them.
struct KeyBytes {
    // All 79 bytes, one more than the scrambling period uses.
    std::uint8_t bytes[kKeyText.size()] = {};
    constexpr KeyBytes() {
        for (std::size_t i = 0; i < kKeyText.size(); ++i) {
            bytes[i] = static_cast<std::uint8_t>(kKeyText[i]);
        }
    }
};

constexpr KeyBytes kKey;

const std::uint8_t* TagBytes() { return reinterpret_cast<const std::uint8_t*>(AesStreamBase::AesTag); }

// Stored right after the payload and followed by the payload's CRC in four bytes, so a seal takes
// eight bytes in all.
constexpr std::uint8_t kSealMark[4] = {'S', 'e', 'a', 'l'};
// The seal lies in the margin bytes the reader unscrambles (all but the last 12).
static_assert(sizeof kSealMark + 4 <= AesStreamBase::SafeByteLen - AesStreamBase::AesTagLength);

// One CRC-32 remainder per byte value, for the reflected polynomial, so that Crc32 handles a byte
// per step instead of a bit. For example 128 shifts down to 1 in seven steps and the eighth gives
// entry 0xEDB88320.
struct CrcTable {
    std::uint32_t entries[256] = {};
    constexpr CrcTable() {
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int bit = 0; bit < 8; ++bit) {
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            entries[i] = c;
        }
    }
};

constexpr CrcTable kCrcTable;

}  // namespace

// The common CRC-32: it starts from all ones and inverts the result. No data gives 0, and the text
// "123456789" gives 0xCBF43926.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
    const CrcTable& table = kCrcTable;
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc = table.entries[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFu;
}

std::span<const std::uint8_t> AesStreamBase::AESKey() { return kKey.bytes; }

// XORs the bytes from _offset up to, not including, _size in place; _size is an end index and not
// a count. The key starts with its first byte at _offset, wherever that is in the buffer. With
// _length 112, _offset 12 and _size 100, the 88 bytes 12 to 99 change. A second call with the same
// range restores them.
void AesStreamBase::EncryptAndUncrypt(std::uint8_t* _value, std::size_t _length, std::int64_t _offset,
                                      std::int64_t _size) {
    if (_offset < 0) {
        _offset = 0;
    }
    std::int64_t end = std::min<std::int64_t>(_size, static_cast<std::int64_t>(_length));
    // Also catches a negative _size, which would become a huge count in the unsigned arithmetic
    // below.
    if (end <= _offset) {
        return;
    }
    const KeyStream& stream = kStream;
    const Scramble::Kernel kernel = Scramble::Chosen();
    std::uint8_t* data = _value + _offset;
    std::size_t remaining = static_cast<std::size_t>(end - _offset);
    while (remaining > 0) {
        // A full chunk is a whole number of key periods, so starting the stream afresh for the
        // next chunk keeps the key in step. 5000 bytes run as 4992 and then 8, and the 8 rightly
        // begin at key byte 0.
        std::size_t chunk = std::min(remaining, sizeof stream.bytes);
        kernel(data, stream.bytes, chunk);
        data += chunk;
        remaining -= chunk;
    }
}

void AesStreamBase::Dispose() {
    if (mDisposed) {
        return;
    }
    // Set before the work, so a second call does nothing even when DisposeStream threw.
    mDisposed = true;
    DisposeStream();
}

// Replaces a plain file by its tagged, unsealed container. The new content goes to a temporary
// file first, so a failure while writing leaves the source as it was.
void AesStreamBase::EnCryptFile(const std::string& sourceFileName) {
    std::vector<std::uint8_t> plain;
    {
        AESReader reader(sourceFileName);
        // A file that already starts with the tag is left alone; wrapping it again would make a
        // container inside a container.
        if (reader.IsEncrypt()) {
            DLog::LogError("尝试对已经加密的文件进行2次加密.sourceFileName = " + sourceFileName);
            reader.Dispose();
            return;
        }
        plain = reader.ReadAllBytes();
        reader.Dispose();
    }
    // The process id keeps two programs from sharing one temporary name, and the same folder keeps
    // the move within one file system.
    std::string temp = sourceFileName + ".temp-" + std::to_string(::getpid());
    {
        AESWriter writer(temp);
        writer.WriteBytes(plain);
        // Closed here and not left to the destructor: a failed write must throw before the move
        // below, while the destructor would only log it.
        writer.Close();
    }
    // The rename replaces the old file in one step; deleting it first would leave a
    // moment with no file at all.
    Engine::Files::Move(temp, sourceFileName);
}

// The reverse of EnCryptFile: the file is replaced by its bare payload, without tag, margin or
// seal. An image too short for its tag and margin throws in ReadAllBytes, before any temporary
// file exists.
void AesStreamBase::DeCryptFile(const std::string& sourceFileName) {
    AESReader reader(sourceFileName);
    if (!reader.IsEncrypt()) {
        reader.Dispose();
        DLog::LogError("试图解密一个非加密文件或文件无法解密.");
        return;
    }
    std::vector<std::uint8_t> payload = reader.ReadAllBytes();
    reader.Dispose();
    std::string temp = sourceFileName + ".temp-" + std::to_string(::getpid());
    Engine::Files::WriteAllBytes(temp, payload);
    Engine::Files::Move(temp, sourceFileName);
}

// ---------------------------------------------------------------------------------------

AESReader::AESReader(const std::string& _filename) {
    if (!Engine::Files::Exists(_filename)) {
        throw Engine::NullReferenceError(_filename + "Can not found.");
    }
    mFileName = _filename;
    mBuffer = Engine::Files::ReadAllBytes(_filename);
    SetUp();
}

AESReader::AESReader(std::vector<std::uint8_t> _bytes) {
    mBuffer = std::move(_bytes);
    SetUp();
}

AESReader::~AESReader() { Dispose(); }

// Decides between a tagged image and a plain one, and sets the length, cursor and end which the
// reads rely on. A plain image is read as it stands from byte 0.
void AESReader::SetUp() {
    // The size is tested first so that the comparison never runs past a shorter buffer.
    mIsEncrypt = mBuffer.size() >= static_cast<std::size_t>(AesTagLength) &&
                 std::memcmp(mBuffer.data(), TagBytes(), AesTagLength) == 0;
    if (mIsEncrypt) {
        // Computed in signed numbers: an image with the tag but less than a full margin gives a
        // negative length, which ReadAllBytes and Seal test for, instead of wrapping round.
        mLength = static_cast<std::int64_t>(mBuffer.size()) - AesTagLength - SafeByteLen;
        // Unscrambles from the tag's end up to (image length - 12): the whole payload and
        // all but the last 12 margin bytes, which nothing reads.
        EncryptAndUncrypt(mBuffer, AesTagLength, mLength + SafeByteLen);
        mPosition = AesTagLength;
        // Reads end with the payload: the margin is padding (and partly key bytes), and
        // a table shorter than its count must fail, not read padding as records.
        mEnd = mLength >= 0 ? static_cast<std::size_t>(AesTagLength + mLength) : mBuffer.size();
    } else {
        mLength = static_cast<std::int64_t>(mBuffer.size());
        mPosition = 0;
        mEnd = mBuffer.size();
    }
}

// Only stops the cursor reads. The buffer stays, so ReadAllBytes and Seal still work afterwards.
void AESReader::Close() { mClosed = true; }

void AESReader::CheckOpen() const {
    if (mClosed) {
        throw Engine::InvalidOperationError("Cannot read from a closed file.");
    }
}

// The step under the fixed-size reads: checks that count bytes are left, moves the cursor and
// returns a pointer into mBuffer. Comparing with the difference avoids an overflow of mPosition +
// count, and holds because mPosition never passes mEnd here. On a shortfall the cursor goes to the
// end first: with 3 bytes left, ReadInt32 throws and nothing remains to be read.
const std::uint8_t* AESReader::Take(std::size_t count) {
    CheckOpen();
    if (count > mEnd - mPosition) {
        mPosition = mEnd;
        throw Engine::EndOfStreamError("Unable to read beyond the end of the stream.");
    }
    const std::uint8_t* at = mBuffer.data() + mPosition;
    mPosition += count;
    return at;
}

// Copies instead of casting the pointer, because a value may start at an odd address.
template <class T>
T AESReader::ReadLittle() {
    T value;
    std::memcpy(&value, Take(sizeof(T)), sizeof(T));
    return value;
}

// Returns the whole payload wherever the cursor stands, and does not move it.
std::vector<std::uint8_t> AESReader::ReadAllBytes() const {
    if (!mIsEncrypt) {
        return mBuffer;
    }
    if (mLength < 0) {
        throw Engine::EndOfStreamError("The tagged image is shorter than its tag and margin.");
    }
    auto begin = mBuffer.begin() + AesTagLength;
    return std::vector<std::uint8_t>(begin, begin + mLength);
}

// Judges the checksum at the start of the margin, which SetUp has already unscrambled. An image
// built without a seal has zeros there and gives None, not Broken; Broken needs the mark to be
// present and the CRC to differ.
SealState AESReader::Seal() const {
    if (!mIsEncrypt || mLength < 0) {
        return SealState::None;
    }
    const std::uint8_t* payload = mBuffer.data() + AesTagLength;
    const std::uint8_t* seal = payload + mLength;
    if (std::memcmp(seal, kSealMark, sizeof kSealMark) != 0) {
        return SealState::None;
    }
    std::uint32_t stored = 0;
    std::memcpy(&stored, seal + sizeof kSealMark, sizeof stored);
    return stored == Crc32(payload, static_cast<std::size_t>(mLength)) ? SealState::Sound : SealState::Broken;
}

// Any byte but 0 counts as true, though WriteBool stores only 0 or 1.
bool AESReader::ReadBoolean() { return *Take(1) != 0; }
std::uint8_t AESReader::ReadByte() { return *Take(1); }
std::int8_t AESReader::ReadSByte() { return static_cast<std::int8_t>(*Take(1)); }
std::int16_t AESReader::ReadInt16() { return ReadLittle<std::int16_t>(); }
std::uint16_t AESReader::ReadUInt16() { return ReadLittle<std::uint16_t>(); }
std::int32_t AESReader::ReadInt32() { return ReadLittle<std::int32_t>(); }
std::uint32_t AESReader::ReadUInt32() { return ReadLittle<std::uint32_t>(); }
std::int64_t AESReader::ReadInt64() { return ReadLittle<std::int64_t>(); }
std::uint64_t AESReader::ReadUInt64() { return ReadLittle<std::uint64_t>(); }
float AESReader::ReadSingle() { return ReadLittle<float>(); }
double AESReader::ReadDouble() { return ReadLittle<double>(); }

// Four 32-bit words in the order lo, mid, hi, flags, as WriteDecimal lays them out. The cursor has
// passed all 16 bytes even when the value is refused.
Decimal AESReader::ReadDecimal() {
    const std::uint8_t* at = Take(16);
    Decimal value;
    std::memcpy(&value.lo, at, 4);
    std::memcpy(&value.mid, at + 4, 4);
    std::memcpy(&value.hi, at + 8, 4);
    std::memcpy(&value.flags, at + 12, 4);
    if (!value.IsValid()) {
        throw Engine::FormatError(
            "Decimal byte array constructor requires an array of length four containing valid decimal bytes.");
    }
    return value;
}

// Copies up to count bytes and returns how many there were; at the end it returns 0 instead of
// throwing.
int AESReader::Read(std::uint8_t* buffer, std::size_t bufferLength, int index, int count) {
    CheckOpen();
    if (!buffer) {
        throw Engine::ArgumentNullError("buffer");
    }
    if (index < 0 || count < 0) {
        throw Engine::ArgumentOutOfRangeError(index < 0 ? "index" : "count");
    }
    // Widened before adding, so two large int values cannot overflow.
    if (static_cast<std::size_t>(index) + static_cast<std::size_t>(count) > bufferLength) {
        throw Engine::ArgumentError("Offset and length were out of bounds for the array.");
    }
    std::size_t available = std::min<std::size_t>(static_cast<std::size_t>(count), mEnd - mPosition);
    if (available > 0) {
        std::memcpy(buffer + index, mBuffer.data() + mPosition, available);
    }
    mPosition += available;
    return static_cast<int>(available);
}

std::vector<std::uint8_t> AESReader::ReadBytes(int count) {
    CheckOpen();
    if (count < 0) {
        throw Engine::ArgumentOutOfRangeError("count");
    }
    // Cut to what is left before the vector is made, so a huge count from a damaged file allocates
    // no more than the data holds.
    std::size_t available = std::min<std::size_t>(static_cast<std::size_t>(count), mEnd - mPosition);
    std::vector<std::uint8_t> bytes(mBuffer.data() + mPosition, mBuffer.data() + mPosition + available);
    mPosition += available;
    return bytes;
}

// Decodes one UTF-8 character at the cursor into one UTF-16 unit; false means the end was reached.
// Bytes C3 A9 give U+00E9 and move the cursor by 2. Malformed input gives U+FFFD, while a
// well-formed lead of a four-byte character throws with the cursor still in front of it.
bool AESReader::DecodeChar(char16_t& out) {
    std::size_t left = mEnd - mPosition;
    if (left == 0) {
        return false;
    }
    const std::uint8_t* at = mBuffer.data() + mPosition;
    std::uint8_t lead = at[0];
    // Tests the bound before the byte, so a sequence cut off by the end counts as malformed and
    // nothing past mEnd is read.
    auto continuation = [&](std::size_t i) { return i < left && (at[i] & 0xC0) == 0x80; };
    if (lead < 0x80) {
        out = lead;
        mPosition += 1;
    } else if (lead >= 0xC2 && lead < 0xE0 && continuation(1)) {
        out = static_cast<char16_t>(((lead & 0x1F) << 6) | (at[1] & 0x3F));
        mPosition += 2;
    } else if (lead >= 0xE0 && lead < 0xF0 && continuation(1) && continuation(2)) {
        char32_t code = ((lead & 0x0F) << 12) | ((at[1] & 0x3F) << 6) | (at[2] & 0x3F);
        // Three-byte forms of codes below 0x800 are overlong, and 0xD800 to 0xDFFF are surrogate
        // halves; neither is valid UTF-8. All three bytes are consumed for the one replacement.
        if (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF)) {
            out = u'\uFFFD';
        } else {
            out = static_cast<char16_t>(code);
        }
        mPosition += 3;
    } else if (lead >= 0xF0 && lead < 0xF5 && continuation(1) && continuation(2) && continuation(3)) {
        // A character beyond the basic plane needs two code units, which one character
        // cannot hold.
        throw Engine::ArgumentError("The output char buffer is too small to contain the decoded characters.");
    } else {
        out = u'\uFFFD';
        // Skips just this byte, so decoding picks up again at the next one.
        mPosition += 1;
    }
    return true;
}

char16_t AESReader::ReadChar() {
    CheckOpen();
    char16_t value;
    if (!DecodeChar(value)) {
        throw Engine::EndOfStreamError("Unable to read beyond the end of the stream.");
    }
    return value;
}

// count is in characters, not bytes. Fewer come back when the data ends early.
std::u16string AESReader::ReadChars(int count) {
    CheckOpen();
    if (count < 0) {
        throw Engine::ArgumentOutOfRangeError("count");
    }
    std::u16string chars;
    char16_t value;
    while (chars.size() < static_cast<std::size_t>(count) && DecodeChar(value)) {
        chars.push_back(value);
    }
    return chars;
}

// A length in bytes, stored in groups of seven bits with the lowest first, then the text. The
// prefix AC 02 means 44 + 2 * 128 = 300.
std::string AESReader::ReadString() {
    std::uint32_t length = 0;
    for (int shift = 0;; shift += 7) {
        if (shift == 35) {
            throw Engine::FormatError("Too many bytes in what should have been a 7-bit encoded integer.");
        }
        std::uint8_t part = ReadByte();
        // The fifth byte has room for four bits only, 28 + 4 = 32. The test also refuses a set top
        // bit, so the prefix cannot run on.
        if (shift == 28 && part > 0x0F) {
            throw Engine::FormatError("Too many bytes in what should have been a 7-bit encoded integer.");
        }
        length |= static_cast<std::uint32_t>(part & 0x7F) << shift;
        if ((part & 0x80) == 0) {
            break;
        }
    }
    if (length > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
        throw Engine::FormatError("Invalid string length in the stream.");
    }
    // Taken before the text is reserved, so a false length throws without a large allocation.
    const std::uint8_t* at = Take(length);
    // Text is kept as UTF-8; anything that is not UTF-8 reads as the replacement
    // character, so every string handed out is valid text.
    std::string text;
    text.reserve(length);
    std::size_t i = 0;
    while (i < length) {
        std::uint8_t lead = at[i];
        // Sizes by lead byte; 0 marks bytes that cannot start a character: continuation bytes, the
        // overlong leads C0 and C1, and F5 upwards.
        std::size_t size = lead < 0x80                   ? 1
                           : lead >= 0xC2 && lead < 0xE0 ? 2
                           : lead >= 0xE0 && lead < 0xF0 ? 3
                           : lead >= 0xF0 && lead < 0xF5 ? 4
                                                         : 0;
        bool valid = size > 0 && i + size <= length;
        for (std::size_t k = 1; valid && k < size; ++k) {
            valid = (at[i + k] & 0xC0) == 0x80;
        }
        // The second byte settles the remaining cases: after E0 or F0 a low one is overlong, after
        // ED a high one is a surrogate, and after F4 a high one lies beyond U+10FFFF.
        if (valid && size >= 3) {
            std::uint8_t second = at[i + 1];
            if (size == 3) {
                valid = !(lead == 0xE0 && second < 0xA0) && !(lead == 0xED && second >= 0xA0);
            } else {
                valid = !(lead == 0xF0 && second < 0x90) && !(lead == 0xF4 && second >= 0x90);
            }
        }
        if (valid) {
            text.append(reinterpret_cast<const char*>(at + i), size);
            i += size;
        } else {
            text += "\xEF\xBF\xBD";
            // One byte at a time, so 41 FF 42 reads as A, U+FFFD, B and the text after the damage
            // survives.
            i += 1;
        }
    }
    return text;
}

// ---------------------------------------------------------------------------------------

bool AppendUtf8(std::string& out, char16_t unit) {
    // One to three bytes by size of the code: U+20AC becomes E2 82 AC.
    if (unit < 0x80) {
        out.push_back(static_cast<char>(unit));
    } else if (unit < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (unit >> 6)));
        out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
        // Nothing has been appended at this point; WriteChar turns the false into an error,
        // WriteCharsWhere into U+FFFD.
        return false;
    } else {
        out.push_back(static_cast<char>(0xE0 | (unit >> 12)));
        out.push_back(static_cast<char>(0x80 | ((unit >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
    }
    return true;
}

// Only notes the name; the file is not touched before Close. An empty name makes a writer that
// works in memory alone.
AESWriter::AESWriter(const std::string& _filename) { mFileName = _filename; }

AESWriter::~AESWriter() {
    // A writer that was never closed still writes its file; a destructor must not throw,
    // so a failure here is reported instead.
    try {
        Dispose();
    } catch (const std::exception& e) {
        DLog::LogError(Engine::DescribeException(e));
    }
}

void AESWriter::CheckOpen() const {
    if (mClosed) {
        throw Engine::InvalidOperationError("Cannot access a closed stream.");
    }
}

// The path of each write: overwrites from the cursor and appends what goes past the end. With 10
// bytes held and the cursor at 8, writing 4 replaces 2 and appends 2.
void AESWriter::Put(const void* data, std::size_t count) {
    CheckOpen();
    if (count == 0) {
        return;
    }
    // A cursor moved past the end leaves a gap, filled with zeros now. This must come before the
    // subtraction below, which would otherwise wrap.
    if (mPosition > mMemorystream.size()) {
        mMemorystream.resize(mPosition, 0);
    }
    std::size_t overlap = std::min(count, mMemorystream.size() - mPosition);
    if (overlap > 0) {
        std::memcpy(mMemorystream.data() + mPosition, data, overlap);
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    mMemorystream.insert(mMemorystream.end(), bytes + overlap, bytes + count);
    mPosition += count;
}

// Builds the scrambled copy in mBuffer and writes no file.
void AESWriter::Flush() { Build(false); }

// Starts from mMemorystream each time and leaves it plain, so an image can be built repeatedly and
// writing can go on in between.
void AESWriter::Build(bool sealed) {
    mBuffer.assign(mMemorystream.size() + SafeByteLen, 0);
    std::copy(mMemorystream.begin(), mMemorystream.end(), mBuffer.begin());
    // The seal goes in before scrambling, as the reader unscrambles the margin before looking for
    // it; the CRC covers the plain payload only.
    if (sealed) {
        std::uint32_t crc = Crc32(mMemorystream.data(), mMemorystream.size());
        std::uint8_t* seal = mBuffer.data() + mMemorystream.size();
        std::memcpy(seal, kSealMark, sizeof kSealMark);
        std::memcpy(seal + sizeof kSealMark, &crc, sizeof crc);
    }
    EncryptAndUncrypt(mBuffer, 0, static_cast<std::int64_t>(mBuffer.size()));
}

// Returns the sealed image and leaves writing it to the caller. Close on the same writer builds an
// unsealed one.
std::vector<std::uint8_t> AESWriter::SealedFileImage() {
    Build(true);
    std::vector<std::uint8_t> image(AesTagLength + mBuffer.size());
    std::memcpy(image.data(), AesTag, AesTagLength);
    std::memcpy(image.data() + AesTagLength, mBuffer.data(), mBuffer.size());
    return image;
}

std::vector<std::uint8_t> AESWriter::FileImage() {
    AESWriter::Flush();  // also reached from the destructor (through Close)
    std::vector<std::uint8_t> image(AesTagLength + mBuffer.size());
    std::memcpy(image.data(), AesTag, AesTagLength);
    std::memcpy(image.data() + AesTagLength, mBuffer.data(), mBuffer.size());
    return image;
}

void AESWriter::Close() {
    if (mClosed) {
        return;
    }
    // Set first, so a failed write is not tried again by the destructor.
    mClosed = true;
    std::vector<std::uint8_t> image = FileImage();
    if (!mFileName.empty()) {
        Engine::Files::WriteAllBytes(mFileName, image);
    }
}

// Moves the cursor and returns it; with 10 bytes held, End and -4 give 6. Going past the end is
// allowed and adds nothing until the next write.
std::int64_t AESWriter::Seek(std::int64_t offset, SeekOrigin origin) {
    CheckOpen();
    std::int64_t base = origin == SeekOrigin::Begin     ? 0
                        : origin == SeekOrigin::Current ? static_cast<std::int64_t>(mPosition)
                                                        : static_cast<std::int64_t>(mMemorystream.size());
    std::int64_t target = base + offset;
    if ((offset > 0 && target < base) || target < 0) {
        throw Engine::ArgumentOutOfRangeError(
            "An attempt was made to move the position before the beginning of the stream.");
    }
    if (target > std::numeric_limits<std::int32_t>::max()) {
        throw Engine::ArgumentOutOfRangeError("Stream length must be non-negative and less than 2^31 - 1 - origin.");
    }
    mPosition = static_cast<std::size_t>(target);
    return target;
}

void AESWriter::WriteDouble(double value) { Put(&value, 8); }
void AESWriter::WriteFloat(float value) { Put(&value, 4); }
void AESWriter::WriteULong(std::uint64_t value) { Put(&value, 8); }
void AESWriter::WriteLong(std::int64_t value) { Put(&value, 8); }
void AESWriter::WriteUInt(std::uint32_t value) { Put(&value, 4); }
void AESWriter::WriteInt(std::int32_t value) { Put(&value, 4); }
void AESWriter::WriteUShort(std::uint16_t value) { Put(&value, 2); }
void AESWriter::WriteShort(std::int16_t value) { Put(&value, 2); }
void AESWriter::WriteSByte(std::int8_t value) { Put(&value, 1); }
void AESWriter::WriteByte(std::uint8_t value) { Put(&value, 1); }
void AESWriter::WriteBool(bool value) {
    std::uint8_t byte = value ? 1 : 0;
    Put(&byte, 1);
}

void AESWriter::WriteDecimal(const Decimal& value) {
    std::uint32_t words[4] = {value.lo, value.mid, value.hi, value.flags};
    Put(words, sizeof words);
}

// The prefix counts bytes, low seven bits first: 300 is stored as AC 02. The text is not checked
// here; ReadString replaces what is not UTF-8.
void AESWriter::WriteString(std::string_view value) {
    if (value.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        throw Engine::ArgumentOutOfRangeError("The string is too long to be written.");
    }
    std::uint8_t prefix[5];
    std::size_t used = 0;
    auto length = static_cast<std::uint32_t>(value.size());
    // Runs at least once, so an empty string still gets its single 0 byte. The top bit says that
    // another group follows.
    do {
        std::uint8_t part = length & 0x7F;
        length >>= 7;
        prefix[used++] = static_cast<std::uint8_t>(part | (length ? 0x80 : 0));
    } while (length);
    Put(prefix, used);
    Put(value.data(), value.size());
}

// Writes one to three bytes. A surrogate throws before anything reaches the stream.
void AESWriter::WriteChar(char16_t value) {
    std::string bytes;
    if (!AppendUtf8(bytes, value)) {
        throw Engine::ArgumentError("Surrogate characters are not allowed as a single character.");
    }
    Put(bytes.data(), bytes.size());
}

// Writes the range as UTF-8 with no count in front, so the reader must know how many characters to
// expect.
void AESWriter::WriteCharsWhere(const std::u16string& chars, int index, int count) {
    if (index < 0 || count < 0 || static_cast<std::size_t>(index) + static_cast<std::size_t>(count) > chars.size()) {
        throw Engine::ArgumentOutOfRangeError("index");
    }
    // Pairs of surrogates become one 4-byte character; a lone one becomes U+FFFD.
    std::string bytes;
    for (int i = index; i < index + count; ++i) {
        char16_t unit = chars[static_cast<std::size_t>(i)];
        // Both halves must lie in the range; a high half at its end counts as a lone one, even if
        // its partner follows in chars.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < index + count) {
            char16_t low = chars[static_cast<std::size_t>(i) + 1];
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600, stored as F0 9F 98 80.
                char32_t code = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (low - 0xDC00);
                bytes.push_back(static_cast<char>(0xF0 | (code >> 18)));
                bytes.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
                bytes.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
                bytes.push_back(static_cast<char>(0x80 | (code & 0x3F)));
                // Passes over the low half, which has just been used.
                ++i;
                continue;
            }
        }
        if (!AppendUtf8(bytes, unit)) {
            bytes += "\xEF\xBF\xBD";
        }
    }
    Put(bytes.data(), bytes.size());
}

void AESWriter::WriteChars(const std::u16string& chars) { WriteCharsWhere(chars, 0, static_cast<int>(chars.size())); }

// A null buffer is accepted only with a count of 0.
void AESWriter::WriteBytesWhere(const std::uint8_t* buffer, std::size_t bufferLength, int index, int count) {
    if (!buffer && count > 0) {
        throw Engine::ArgumentNullError("buffer");
    }
    if (index < 0 || count < 0 || static_cast<std::size_t>(index) + static_cast<std::size_t>(count) > bufferLength) {
        throw Engine::ArgumentOutOfRangeError("index");
    }
    if (count > 0) {
        Put(buffer + index, static_cast<std::size_t>(count));
    }
}

// No length is stored; whoever reads the bytes must know it.
void AESWriter::WriteBytes(const std::vector<std::uint8_t>& buffer) {
    if (!buffer.empty()) {
        Put(buffer.data(), buffer.size());
    }
}

}  // namespace Corvantis::IO
