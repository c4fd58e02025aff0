#pragma once
// The container format shared by the save file, the configuration tables and the script
// files: a 12-byte tag, the payload exclusive-or'ed with a repeating key, and a 100-byte
// margin of scrambled zeros. Untagged images are read as plain payload.
//
// A sealed image (the save file) carries in the first 8 margin bytes the mark "Seal" and
// the CRC-32 of the payload, so damage inside a value that every other check accepts is
// still seen. Readers that know no seal skip the margin as before, and an image without
// the mark reads as it always did.
//
// AESReader reads typed little-endian values from a whole image held in memory;
// AESWriter collects typed values in memory and writes the tagged file once, at Close.
// Every read is checked against the end of the payload (the margin is not data) and
// raises Engine::EndOfStreamError there; nothing ever reads outside the buffer.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <corvantis/io/Decimal.h>

namespace Corvantis::IO {

enum class SeekOrigin { Begin = 0, Current = 1, End = 2 };

class AesStreamBase {
public:
    static constexpr const char* AesTag = "CorvantisAes";
    static constexpr int AesTagLength = 12;
    static constexpr int SafeByteLen = 100;

    // The key's bytes, a constant of the build.
    static std::span<const std::uint8_t> AESKey();

    // Scrambles (or unscrambles: the operation is its own inverse) _value in place from
    // index _offset up to, not including, index _size; the key position is 0 at _offset
    // and wraps every (key length - 1) bytes. The range is clipped to the array.
    static void EncryptAndUncrypt(std::uint8_t* _value, std::size_t _length, std::int64_t _offset, std::int64_t _size);
    static void EncryptAndUncrypt(std::vector<std::uint8_t>& _value, std::int64_t _offset, std::int64_t _size) {
        EncryptAndUncrypt(_value.data(), _value.size(), _offset, _size);
    }
    // Turns a plain file into a tagged one in place, and back.
    static void EnCryptFile(const std::string& sourceFileName);
    static void DeCryptFile(const std::string& sourceFileName);

    AesStreamBase() = default;
    AesStreamBase(const AesStreamBase&) = delete;
    AesStreamBase& operator=(const AesStreamBase&) = delete;
    // Derived classes run Dispose() in their own destructors, where the override is still
    // reachable.
    virtual ~AesStreamBase() = default;

    // Runs once: marks the stream disposed and closes it (a writer then writes its file).
    void Dispose();
    virtual void DisposeStream() { Close(); }
    virtual void Close() {}
    virtual void Flush() {}

    bool IsClosed() const { return mClosed; }
    bool IsDisposed() const { return mDisposed; }

protected:
    bool mClosed = false;
    std::string mFileName;
    std::vector<std::uint8_t> mBuffer;
    bool mDisposed = false;
};

// What the margin says of the payload.
enum class SealState {
    None,    // no seal: an image written without one, or with its mark damaged
    Sound,   // the payload's checksum is the sealed one
    Broken,  // the payload (or the sealed checksum) was changed after it was written
};

// CRC-32 (the polynomial of zip and PNG) of a byte range.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size);

class AESReader : public AesStreamBase {
public:
    // Reads the whole file; a missing file raises Engine::NullReferenceError with the
    // file name directly followed by "Can not found.".
    explicit AESReader(const std::string& _filename);
    // Takes the image and unscrambles it in place.
    explicit AESReader(std::vector<std::uint8_t> _bytes);
    ~AESReader() override;

    bool IsEncrypt() const { return mIsEncrypt; }
    // The payload length of a tagged image (negative when the image is shorter than the
    // tag and margin), or the whole length of a plain one.
    std::int64_t Length() const { return mLength; }
    // Offset in the image of the next byte to read (the tag counts).
    std::size_t Position() const { return mPosition; }
    std::size_t ImageSize() const { return mBuffer.size(); }
    // Payload bytes not read yet.
    std::size_t Remaining() const { return mEnd > mPosition ? mEnd - mPosition : 0; }

    void Close() override;

    // The payload: the whole image when plain, the bytes between tag and margin when
    // tagged. A tagged image too short to hold tag and margin raises EndOfStreamError.
    std::vector<std::uint8_t> ReadAllBytes() const;
    bool ReadBoolean();
    std::uint8_t ReadByte();
    // Copies up to count bytes into buffer at index; returns how many were copied.
    int Read(std::uint8_t* buffer, std::size_t bufferLength, int index, int count);
    std::vector<std::uint8_t> ReadBytes(int count);
    char16_t ReadChar();
    std::u16string ReadChars(int count);
    Decimal ReadDecimal();
    double ReadDouble();
    std::int16_t ReadInt16();
    std::int32_t ReadInt32();
    std::int64_t ReadInt64();
    std::int8_t ReadSByte();
    float ReadSingle();
    // The UTF-8 text; byte sequences that are not UTF-8 read as U+FFFD.
    std::string ReadString();
    std::uint16_t ReadUInt16();
    std::uint32_t ReadUInt32();
    std::uint64_t ReadUInt64();

    // The seal of a tagged image; None for a plain one.
    SealState Seal() const;

private:
    void SetUp();
    void CheckOpen() const;
    const std::uint8_t* Take(std::size_t count);
    template <class T>
    T ReadLittle();
    // Decodes one character; false when the bytes at the position are not one.
    bool DecodeChar(char16_t& out);

    bool mIsEncrypt = false;
    std::int64_t mLength = 0;
    std::size_t mPosition = 0;
    std::size_t mEnd = 0;  // reads stop here: the end of the payload
};

class AESWriter : public AesStreamBase {
public:
    // An empty file name makes a writer that only collects bytes (FileImage, Payload).
    explicit AESWriter(const std::string& _filename);
    ~AESWriter() override;

    // Builds mBuffer: the payload and 100 zero bytes, scrambled.
    void Flush() override;
    // Once: flushes and writes the file (tag + mBuffer), replacing it in one step.
    // File-system errors raise Engine::IoError.
    void Close() override;

    std::int64_t Seek(std::int64_t offset, SeekOrigin origin);
    void WriteDouble(double value);
    void WriteString(std::string_view value);
    void WriteFloat(float value);
    void WriteULong(std::uint64_t value);
    void WriteLong(std::int64_t value);
    void WriteUInt(std::uint32_t value);
    void WriteInt(std::int32_t value);
    void WriteUShort(std::uint16_t value);
    void WriteShort(std::int16_t value);
    // A lone surrogate cannot be written (Engine::ArgumentError).
    void WriteChar(char16_t value);
    void WriteCharsWhere(const std::u16string& chars, int index, int count);
    void WriteChars(const std::u16string& chars);
    void WriteBytesWhere(const std::uint8_t* buffer, std::size_t bufferLength, int index, int count);
    void WriteBytes(const std::vector<std::uint8_t>& buffer);
    void WriteSByte(std::int8_t value);
    void WriteByte(std::uint8_t value);
    void WriteBool(bool value);
    void WriteDecimal(const Decimal& value);

    // The plain payload written so far.
    const std::vector<std::uint8_t>& Payload() const { return mMemorystream; }
    // The bytes Close writes: tag followed by the flushed buffer.
    std::vector<std::uint8_t> FileImage();
    // The same with the payload's seal in the margin.
    std::vector<std::uint8_t> SealedFileImage();

private:
    void Build(bool sealed);
    void CheckOpen() const;
    void Put(const void* data, std::size_t count);

    std::vector<std::uint8_t> mMemorystream;
    std::size_t mPosition = 0;
};

// UTF-8 of one UTF-16 code unit (1 to 3 bytes); surrogates have none.
bool AppendUtf8(std::string& out, char16_t unit);

}  // namespace Corvantis::IO
