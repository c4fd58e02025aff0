#include <cmath>
#include <cstring>
#include <limits>

#include <corvantis/io/AesStream.h>
#include <corvantis/io/scramble_internal.h>
#include <engine/errors.h>
#include <engine/files.h>

#include <gtest/gtest.h>

#include "io_fixture.h"

using namespace Corvantis::IO;

namespace {

class AesStreamTest : public StoreFolder {};

// Gives a fresh copy on each call, so a test may alter or extend it without touching the shared
// constant.
std::vector<std::uint8_t> Tag() { return std::vector<std::uint8_t>(AesStreamBase::AesTag, AesStreamBase::AesTag + 12); }

// The tagged image a writer makes of a payload.
std::vector<std::uint8_t> Tagged(const std::vector<std::uint8_t>& payload) {
    // With an empty path the image is taken from memory through FileImage, without a file.
    AESWriter writer("");
    writer.WriteBytes(payload);
    return writer.FileImage();
}

TEST_F(AesStreamTest, EmptyPayloadIsTagAndKeyStream) {
    std::string path = mDir.File("empty.bytes");
    AESWriter(path).Close();
    auto file = Engine::Files::ReadAllBytes(path);
    // 12 bytes of tag, no payload and 100 bytes of margin.
    ASSERT_EQ(file.size(), 112u);
    EXPECT_TRUE(std::equal(file.begin(), file.begin() + 12, Tag().begin()));
    const auto& key = AesStreamBase::AESKey();
    ASSERT_EQ(key.size(), 79u);
    for (std::size_t i = 0; i < 100; ++i) {
        // The margin is zeros before scrambling, and zero XOR key is the key itself, so the key
        // stream lies open here. It wraps after 78 bytes: position 78 has key[0] again, and
        // key[78], the last of the 79 bytes, is not used.
        ASSERT_TRUE(file[12 + i] == key[i % 78]) << i;
    }
    AESReader reader(path);
    EXPECT_TRUE(reader.IsEncrypt());
    EXPECT_EQ(reader.Length(), 0);
    EXPECT_TRUE(reader.ReadAllBytes().empty());
}

TEST_F(AesStreamTest, KeyRepeatsEveryKeyLengthLessOne) {
    std::vector<std::uint8_t> payload(200);
    for (std::size_t i = 0; i < payload.size(); ++i) {
        // Since 7 is odd, the low byte does not repeat within 256 steps, so all 200 payload bytes
        // differ and a shifted or swapped byte would show.
        payload[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    auto image = Tagged(payload);
    ASSERT_EQ(image.size(), 312u);
    const auto& key = AesStreamBase::AESKey();
    // Positions count from the end of the tag. Payload byte 77 is the last of the first round and
    // takes key[77]; bytes 78 and 156, being one and two full rounds in, both take key[0].
    EXPECT_TRUE(image[12 + 78] == (payload[78] ^ key[0]));
    EXPECT_TRUE(image[12 + 77] == (payload[77] ^ key[77]));
    EXPECT_TRUE(image[12 + 156] == (payload[156] ^ key[0]));
    AESReader reader(image);
    EXPECT_EQ(reader.Length(), 200);
    EXPECT_EQ(reader.ReadAllBytes(), payload);
    // ReadAllBytes has not moved the read position, so a counted read afterwards still starts at
    // the first payload byte.
    EXPECT_EQ(reader.ReadBytes(200), payload);
}

TEST_F(AesStreamTest, UntaggedImagesReadAsPlain) {
    auto almost = Tag();
    // Flipping one bit in the last of the 12 bytes shows that the comparison runs to the end of
    // the tag.
    almost[11] ^= 1;
    almost.insert(almost.end(), {1, 2, 3});
    const std::vector<std::vector<std::uint8_t>> cases = {
        {},
        Bytes({0x43, 0x6F, 0x72}),  // shorter than the tag
        almost,                     // one byte of the tag differs
    };
    for (const auto& image : cases) {
        AESReader reader(image);
        EXPECT_FALSE(reader.IsEncrypt());
        // Without a tag nothing is taken off for tag or margin: the 15 bytes of the third case are
        // all data.
        EXPECT_EQ(reader.Length(), static_cast<std::int64_t>(image.size()));
        EXPECT_EQ(reader.ReadAllBytes(), image);
        // The empty image is left out because ReadByte throws when there is no byte to give.
        if (!image.empty()) {
            EXPECT_EQ(reader.ReadByte(), image[0]);
        }
    }
}

// Checks raw payload offsets, since a round trip alone would also pass if writer and reader shared
// the same wrong encoding.
TEST_F(AesStreamTest, PrimitiveEncodings) {
    AESWriter writer("");
    writer.WriteInt(1);
    writer.WriteString("");
    writer.WriteString(std::string(200, 'a'));
    writer.WriteChar(u'A');
    writer.WriteChar(u'\u00E9');
    writer.WriteChar(u'\u20AC');
    writer.WriteBool(true);
    writer.WriteShort(-2);
    writer.WriteDecimal(Decimal{5, 0, 0, 0x80020000u});
    const auto& p = writer.Payload();
    EXPECT_EQ(std::vector<std::uint8_t>(p.begin(), p.begin() + 4), Bytes({1, 0, 0, 0}));
    EXPECT_EQ(p[4], 0);
    // Lengths are written seven bits at a time, lowest first, with the top bit set while more
    // follow. 200 gives 72 with that bit set, 0xC8, and then 200 >> 7 = 1. The empty string before
    // it took the single byte 0.
    EXPECT_EQ(p[5], 0xC8);
    EXPECT_EQ(p[6], 0x01);
    std::size_t at = 7 + 200;
    // The three characters take one, two and three bytes as UTF-8, and the bool takes the seventh.
    // No length stands before a character.
    EXPECT_EQ(std::vector<std::uint8_t>(p.begin() + at, p.begin() + at + 7),
              Bytes({0x41, 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 1}));
    at += 7;
    EXPECT_EQ(std::vector<std::uint8_t>(p.begin() + at, p.begin() + at + 2), Bytes({0xFE, 0xFF}));
    at += 2;
    // Four little-endian words: the low, middle and high parts of the number, then the flags,
    // where the 2 is the scale and 0x80 the top bit.
    EXPECT_EQ(std::vector<std::uint8_t>(p.begin() + at, p.end()),
              Bytes({5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0x80}));
}

// The stream carries no type marks, so the reads must follow the writes in kind and order; one
// mismatch would shift all that comes after. The values sit at or near the limits of their types,
// where a wrong sign or width shows.
TEST_F(AesStreamTest, EveryKindReadsBackWhatWasWritten) {
    AESWriter writer("");
    writer.WriteBool(false);
    writer.WriteByte(250);
    writer.WriteSByte(-100);
    writer.WriteShort(-30000);
    writer.WriteUShort(60000);
    writer.WriteInt(std::numeric_limits<std::int32_t>::min());
    writer.WriteUInt(4000000000u);
    writer.WriteLong(std::numeric_limits<std::int64_t>::min());
    writer.WriteULong(std::numeric_limits<std::uint64_t>::max());
    writer.WriteFloat(-1.5f);
    writer.WriteDouble(std::numeric_limits<double>::quiet_NaN());
    writer.WriteChar(u'\uFFFF');
    writer.WriteDecimal(Decimal{1, 2, 3, 28u << 16});
    writer.WriteString("héllo, 世界");
    writer.WriteChars(u"ab\u00E9");
    AESReader reader(writer.FileImage());
    EXPECT_FALSE(reader.ReadBoolean());
    EXPECT_EQ(reader.ReadByte(), 250);
    EXPECT_EQ(reader.ReadSByte(), -100);
    EXPECT_EQ(reader.ReadInt16(), -30000);
    EXPECT_EQ(reader.ReadUInt16(), 60000);
    EXPECT_EQ(reader.ReadInt32(), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(reader.ReadUInt32(), 4000000000u);
    EXPECT_EQ(reader.ReadInt64(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(reader.ReadUInt64(), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(reader.ReadSingle(), -1.5f);
    // NaN compares unequal even to itself, so an equality check would fail on a correct value.
    EXPECT_TRUE(std::isnan(reader.ReadDouble()));
    EXPECT_EQ(reader.ReadChar(), u'\uFFFF');
    EXPECT_EQ(reader.ReadDecimal(), (Decimal{1, 2, 3, 28u << 16}));
    EXPECT_EQ(reader.ReadString(), "héllo, 世界");
    // The caller supplies the count, in characters and not bytes: these three take four bytes, as
    // the last one needs two.
    EXPECT_EQ(reader.ReadChars(3), u"ab\u00E9");
    // The margin is not data: reading ends with the payload.
    EXPECT_TRUE(reader.ReadBytes(1000).empty());
    // The two reads differ at the end: ReadBytes gives back what is left, here nothing, while a
    // read of a single value throws.
    EXPECT_THROW(reader.ReadByte(), Engine::EndOfStreamError);
}

TEST_F(AesStreamTest, ReadsPastTheEndFailCleanly) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> image;
        // A plain function pointer suffices because none of the lambdas captures anything.
        void (*read)(AESReader&);
    };
    // The images have no tag and are read as plain bytes. In the length of 2^31 the fifth byte
    // contributes 8 << 28, one more than a signed 32-bit length can hold. A prefix of six bytes is
    // longer than a 32-bit number needs, and a character of four UTF-8 bytes does not fit in one
    // char16_t.
    const std::vector<Case> cases = {
        {"int32 of 3 bytes", Bytes({1, 2, 3}), [](AESReader& r) { r.ReadInt32(); }},
        {"string longer than the image", Bytes({5, 'a', 'b'}), [](AESReader& r) { r.ReadString(); }},
        {"string length of 2^31", Bytes({0x80, 0x80, 0x80, 0x80, 0x08}), [](AESReader& r) { r.ReadString(); }},
        {"length prefix of six bytes", Bytes({0x80, 0x80, 0x80, 0x80, 0x80, 0x01}),
         [](AESReader& r) { r.ReadString(); }},
        {"decimal with stray flag bits", Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}),
         [](AESReader& r) { r.ReadDecimal(); }},
        {"char of a cut sequence at the end", Bytes({}), [](AESReader& r) { r.ReadChar(); }},
        {"four-byte character", Bytes({0xF0, 0x9F, 0x98, 0x80}), [](AESReader& r) { r.ReadChar(); }},
    };
    for (const auto& c : cases) {
        AESReader reader(c.image);
        // Catching the common base accepts whichever engine error a case raises.
        EXPECT_THROW(c.read(reader), Engine::Error) << c.name;
    }
}

TEST_F(AesStreamTest, TaggedImageShorterThanTagAndMargin) {
    auto image = Tag();
    image.insert(image.end(), {7, 7, 7, 7, 7});
    AESReader reader(image);
    EXPECT_TRUE(reader.IsEncrypt());
    // 17 bytes less the 112 of tag and margin gives -95, so callers must expect a negative length
    // from a cut file.
    EXPECT_LT(reader.Length(), 0);
    EXPECT_THROW(reader.ReadAllBytes(), Engine::EndOfStreamError);
    // Four of the five sevens are used up here, which leaves one byte and makes the next read
    // fail.
    EXPECT_EQ(reader.ReadInt32(), 0x07070707);  // nothing was unscrambled
    EXPECT_THROW(reader.ReadInt32(), Engine::EndOfStreamError);
}

TEST_F(AesStreamTest, ReadingAfterCloseFails) {
    AESReader reader(Bytes({1, 2, 3, 4}));
    reader.Close();
    // Data is still left, so the error is about the closed state and differs from the one at the
    // end of the stream.
    EXPECT_THROW(reader.ReadByte(), Engine::InvalidOperationError);
}

TEST_F(AesStreamTest, MissingFileNamesTheFile) {
    std::string path = mDir.File("nothing.bytes");
    try {
        AESReader reader(path);
        FAIL();
    } catch (const Engine::NullReferenceError& e) {
        // The path and the text are joined without a separator.
        EXPECT_EQ(std::string(e.what()), path + "Can not found.");
    }
}

TEST_F(AesStreamTest, WriterWritesOnceAndReplacesLongerFiles) {
    std::string path = mDir.File("w.bytes");
    {
        AESWriter writer(path);
        writer.WriteBytes(std::vector<std::uint8_t>(500, 9));
    }  // destroyed without Close: still written
    EXPECT_EQ(Engine::Files::Size(path), 612);
    AESWriter writer(path);
    writer.WriteInt(42);
    writer.Flush();
    writer.Flush();
    writer.Close();
    // With the file gone, a second write by Close or Dispose would bring it back, which the check
    // below would notice.
    Engine::Files::Delete(path);
    writer.Close();  // closed already: nothing is written again
    writer.Dispose();
    EXPECT_FALSE(Engine::Files::Exists(path));
    AESWriter again(path);
    again.WriteInt(42);
    again.Close();
    // The 4 bytes of the int plus 112 of tag and margin.
    EXPECT_EQ(Engine::Files::Size(path), 116);
    EXPECT_THROW(again.WriteInt(1), Engine::InvalidOperationError);
}

TEST_F(AesStreamTest, SeekOverwritesAndFillsGapsWithZeros) {
    AESWriter writer("");
    writer.WriteInt(0x01020304);
    EXPECT_EQ(writer.Seek(1, SeekOrigin::Begin), 1);
    writer.WriteByte(0xAA);
    // Offsets from the end count forward, so 4 + 2 = 6. Bytes 4 and 5 were never written and come
    // out as zeros once the byte at 6 is.
    EXPECT_EQ(writer.Seek(2, SeekOrigin::End), 6);
    writer.WriteByte(0xBB);
    EXPECT_EQ(writer.Payload(), Bytes({4, 0xAA, 2, 1, 0, 0, 0xBB}));
    EXPECT_THROW(writer.Seek(-1, SeekOrigin::Begin), Engine::ArgumentOutOfRangeError);
}

TEST_F(AesStreamTest, WholeFileScrambleRoundTrip) {
    std::string path = mDir.File("plain.txt");
    std::string text = "line one\nline two\n" + std::string(300, 'x');
    Engine::Files::WriteAllText(path, text);
    AesStreamBase::EnCryptFile(path);
    // The text has 318 bytes, so the scrambled file has 430.
    EXPECT_EQ(Engine::Files::Size(path), static_cast<std::int64_t>(text.size() + 112));
    EXPECT_TRUE(AESReader(path).IsEncrypt());

    // Clearing the log first means the count of one below covers the refusal alone.
    mLog.Clear();
    AesStreamBase::EnCryptFile(path);  // twice: refused, file unchanged
    ASSERT_EQ(mLog.Texts().size(), 1u);
    EXPECT_EQ(mLog.Texts()[0], "尝试对已经加密的文件进行2次加密.sourceFileName = " + path);
    EXPECT_EQ(Engine::Files::Size(path), static_cast<std::int64_t>(text.size() + 112));

    AesStreamBase::DeCryptFile(path);
    EXPECT_EQ(Engine::Files::ReadAllText(path), text);
    mLog.Clear();
    AesStreamBase::DeCryptFile(path);
    ASSERT_EQ(mLog.Texts().size(), 1u);
    EXPECT_EQ(mLog.Texts()[0], "试图解密一个非加密文件或文件无法解密.");
    EXPECT_EQ(Engine::Files::ReadAllText(path), text);
    // The work on the file must not leave its side file behind.
    EXPECT_FALSE(Engine::Files::Exists(path + ".temp"));
}

TEST(ScrambleVariantTest, EverySupportedVariantMatchesTheByteLoopAtEveryLengthAndAlignment) {
    // Lengths around each vector width and its unrolled block, at odd offsets.
    std::vector<std::uint8_t> key(600);
    std::vector<std::uint8_t> plain(600);
    for (std::size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<std::uint8_t>(i * 131 + 17);
        plain[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    bool widest = true;
    for (const auto& variant : Corvantis::IO::Scramble::Variants()) {
        SCOPED_TRACE(variant.name);
        if (!variant.Supported()) {
            continue;
        }
        if (widest) {
            EXPECT_EQ(Corvantis::IO::Scramble::Chosen(), variant.run);  // the widest supported one
            widest = false;
        }
        for (std::size_t offset : {0u, 1u, 3u}) {
            for (std::size_t n :
                 {0u, 1u, 15u, 16u, 31u, 32u, 33u, 63u, 64u, 65u, 127u, 128u, 129u, 255u, 256u, 257u, 511u}) {
                std::vector<std::uint8_t> expected = plain;
                std::vector<std::uint8_t> actual = plain;
                for (std::size_t i = 0; i < n; ++i) {
                    expected[offset + i] ^= key[1 + i];
                }
                variant.run(actual.data() + offset, key.data() + 1, n);
                ASSERT_EQ(actual, expected) << "length " << n << " at " << offset;
            }
        }
    }
    EXPECT_FALSE(widest);  // the portable loops are always there
}

TEST_F(AesStreamTest, ScrambleRangeIsClippedToTheArray) {
    std::vector<std::uint8_t> data(10, 0);
    AesStreamBase::EncryptAndUncrypt(data, 4, 1000);
    const auto& key = AesStreamBase::AESKey();
    EXPECT_EQ(data[3], 0);
    // The key starts with the range and not with the array: the first byte changed, at index 4,
    // takes key[0]. The end of 1000 is cut to 10, so index 9 is the last and takes key[5].
    EXPECT_TRUE(data[4] == (key[0]));
    EXPECT_TRUE(data[9] == (key[5]));
    AesStreamBase::EncryptAndUncrypt(data, 8, 2);  // end before start: nothing
    // The data was zero, so another pass over this byte would have turned it back to 0 and the
    // comparison would show it, unless that key byte were itself zero.
    EXPECT_TRUE(data[9] == (key[5]));
}

// The seal in the margin: present and matching, broken by any change of the payload or of
// the sealed checksum, and absent (not broken) in images written without one.
TEST_F(AesStreamTest, TheSealTellsAChangedPayloadFromAnUnsealedImage) {
    std::vector<std::uint8_t> payload(300);
    for (std::size_t i = 0; i < payload.size(); ++i) {
        payload[i] = static_cast<std::uint8_t>(i * 13 + 1);
    }
    AESWriter writer("");
    writer.WriteBytes(payload);
    const auto sealed = writer.SealedFileImage();
    const auto plain = writer.FileImage();
    ASSERT_EQ(sealed.size(), plain.size());
    struct Case {
        const char* name;
        std::vector<std::uint8_t> image;
        std::size_t flip;  // byte to change, or npos
        SealState expected;
    } cases[] = {
        {"sealed", sealed, std::string::npos, SealState::Sound},
        {"payload's first byte", sealed, 12, SealState::Broken},
        {"payload's last byte", sealed, 12 + 299, SealState::Broken},
        {"the checksum", sealed, 12 + 300 + 5, SealState::Broken},
        {"the mark", sealed, 12 + 300, SealState::None},
        {"unsealed", plain, std::string::npos, SealState::None},
        {"unsealed, payload changed", plain, 40, SealState::None},
    };
    for (Case& c : cases) {
        if (c.flip != std::string::npos) {
            c.image[c.flip] ^= 0x10;
        }
        AESReader reader(c.image);
        EXPECT_EQ(reader.Seal(), c.expected) << c.name;
        if (c.flip == std::string::npos) {
            EXPECT_TRUE(reader.ReadAllBytes() == payload) << c.name;
        }
    }
    EXPECT_EQ(AESReader(payload).Seal(), SealState::None);  // an untagged image
    const std::uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(Crc32(check, sizeof check), 0xCBF43926u);  // the CRC-32 check value
}

}  // namespace
