// Packets and the accumulation buffer: bytes on the wire in both byte orders, the size
// limit, reads that stay inside the packet, and cutting packets out of a stream.

#include <functional>
#include <limits>
#include <random>

#include <corvantis/net/BufferBase.h>
#include <corvantis/net/SocketData.h>

#include <gtest/gtest.h>

#include "test_support.h"

using namespace Corvantis::NetTool;

namespace {

// Sets the byte order for one test and puts it back afterwards.
class ByteOrder {
public:
    // The initializer reads the old flag before the body overwrites it; the other way round the
    // destructor would restore the new value.
    explicit ByteOrder(bool big) : mOld(BufferBase::IsHDate.load()) { BufferBase::IsHDate.store(big); }
    // Runs on early returns too, so a failed ASSERT cannot leak its byte order into the next test.
    ~ByteOrder() { BufferBase::IsHDate.store(mOld); }

private:
    bool mOld;
};

Bytes PacketBytes(SendData& data) { return data.GetPacketBytes(); }

// Looks for one entry equal to the whole text, so other messages in the log do not disturb the
// check.
bool Logged(const TestSupport::LogCapture& log, const std::string& text) {
    for (const auto& entry : log.Texts()) {
        if (entry == text) {
            return true;
        }
    }
    return false;
}

}  // namespace

// The header is a 16-bit length followed by a 16-bit command. The length counts the body alone:
// one int gives 4, not 8. Both header fields and the int follow the byte order flag.
TEST(SendDataTest, HeaderAndBodyInBothByteOrders) {
    struct Case {
        bool big;
        Bytes expected;
    };
    const Case cases[] = {
        {false, {0x04, 0x00, 0x07, 0x00, 0x01, 0x00, 0x00, 0x00}},
        {true, {0x00, 0x04, 0x00, 0x07, 0x00, 0x00, 0x00, 0x01}},
    };
    for (const Case& c : cases) {
        ByteOrder order(c.big);
        SendData data(7);
        data.AddInt(1);
        EXPECT_EQ(PacketBytes(data), c.expected) << "big-endian " << c.big;
        // SendLen() includes the 4 header bytes, while Len() is the body only.
        EXPECT_EQ(data.SendLen(), 8);
        EXPECT_EQ(data.Len(), 4);
        // Asking again changes nothing.
        EXPECT_EQ(PacketBytes(data), c.expected);
    }
}

// A text is stored as a 2-byte count and then its characters, so an empty one still takes two
// bytes, at indexes 4 and 5 behind the header.
TEST(SendDataTest, EmptyTextIsTwoZeroBytesAndReadsBackEmpty) {
    SendData data(1);
    data.AddString("");
    Bytes bytes = PacketBytes(data);
    ASSERT_EQ(bytes.size(), 6u);
    EXPECT_EQ(bytes[4], 0);
    EXPECT_EQ(bytes[5], 0);
    ReceiveData packet(bytes, 0);
    EXPECT_EQ(packet.ReadString(), "");
    // The position counts from the start of the body, so the header is not part of it.
    EXPECT_EQ(packet.ReadPosition(), 2);
}

TEST(SendDataTest, EveryValueKindRoundTripsInBothByteOrders) {
    for (bool big : {false, true}) {
        ByteOrder order(big);
        SendData data(-3);
        const Bytes raw = {9, 8, 7};
        data.AddByte(200);
        data.AddBool(true);
        data.AddBool(false);
        data.AddShort(-12345);
        data.AddInt(std::numeric_limits<std::int32_t>::min());
        data.AddLong(-1234567890123456789LL);
        data.AddFloat(-2.5f);
        // In UTF-8 this text has 8 characters but 13 bytes, so mixing up the two counts would
        // spoil the values read after it.
        data.AddString("héllo 世界");
        data.AddVector2({1.5f, -2});
        data.AddVector3({3, 4, 5});
        data.AddVector4({6, 7, 8, 9});
        data.AddQuaternion({0.5f, 0.25f, 0.125f, 1});
        // Raw bytes go in without a count, which is why the reader below has to ask for exactly 3.
        data.AddBytes(&raw);
        data.AddBytes(static_cast<const Bytes*>(nullptr));

        // Values carry no type marks, so the reads must repeat the adds in the same order and with
        // the same types.
        ReceiveData packet(PacketBytes(data), 0);
        EXPECT_EQ(packet.Cmd(), -3);
        EXPECT_EQ(packet.ReadByte(), 200);
        EXPECT_TRUE(packet.ReadBool());
        EXPECT_FALSE(packet.ReadBool());
        EXPECT_EQ(packet.ReadShort(), -12345);
        EXPECT_EQ(packet.ReadInt(), std::numeric_limits<std::int32_t>::min());
        EXPECT_EQ(packet.ReadLong(), -1234567890123456789LL);
        EXPECT_EQ(packet.ReadFloat(), -2.5f);
        EXPECT_EQ(packet.ReadString(), "héllo 世界");
        EXPECT_EQ(packet.ReadVector2(), (Engine::Vec2{1.5f, -2}));
        EXPECT_EQ(packet.ReadVector3(), (Engine::Vec3{3, 4, 5}));
        EXPECT_EQ(packet.ReadVector4(), (Vector4{6, 7, 8, 9}));
        EXPECT_EQ(packet.ReadQuaternion(), (Quaternion{0.5f, 0.25f, 0.125f, 1}));
        EXPECT_EQ(packet.ReadBytes(3), raw);
        // Ending exactly at the body length shows that the null byte pointer added nothing and
        // that no read took too much or too little.
        EXPECT_EQ(packet.ReadPosition(), packet.Len());
    }
}

TEST(SendDataTest, BufferGrowsToTheAddPlusTwiceTheCapacity) {
    SendData data(1);
    EXPECT_EQ(data.Capacity(), 128);
    data.AddBytes(Bytes(100));  // 104 of 128: no growth
    EXPECT_EQ(data.Capacity(), 128);
    // 104 + 24 is exactly 128: growth starts when an add reaches the capacity, not only when it
    // exceeds it. The new size is the add plus twice the old capacity, 24 + 2 * 128 = 280.
    data.AddBytes(Bytes(24));  // reaches the capacity
    EXPECT_EQ(data.Capacity(), 24 + 256);
}

TEST(SendDataTest, AnAddPastTheLimitIsRefusedAndLeavesThePacketUnchanged) {
    struct Case {
        const char* name;
        int room;  // bytes still free before the add
        std::function<void(SendData&)> add;
    };
    // Each case except the last needs one byte more than the room left, to hit the exact edge: an
    // int needs 4 with 3 free, and "abc" needs 2 for its count plus 3 with 4 free. The last is far
    // over the limit, not just one byte.
    const Case cases[] = {
        {"byte", 0, [](SendData& d) { d.AddByte(1); }},
        {"bool", 0, [](SendData& d) { d.AddBool(true); }},
        {"short", 1, [](SendData& d) { d.AddShort(1); }},
        {"int", 3, [](SendData& d) { d.AddInt(1); }},
        {"long", 7, [](SendData& d) { d.AddLong(1); }},
        {"float", 3, [](SendData& d) { d.AddFloat(1); }},
        {"text", 4, [](SendData& d) { d.AddString("abc"); }},
        {"vector3", 11,
         [](SendData& d) {
             d.AddVector3({1, 2, 3});
         }},
        {"quaternion", 15, [](SendData& d) { d.AddQuaternion({}); }},
        {"bytes", 9, [](SendData& d) { d.AddBytes(Bytes(10, 0xAB)); }},
        {"huge text", 100, [](SendData& d) { d.AddString(std::string(40000, 'x')); }},
    };
    for (const Case& c : cases) {
        SendData data(2);
        // Header, filler and room add up to the limit, so SendLen() starts at the limit minus
        // room. The 0x11 filler makes overwritten bytes visible.
        data.AddBytes(Bytes(static_cast<std::size_t>(SocketDataBase::mMaxPackageLen - 4 - c.room), 0x11));
        const int before = data.SendLen();
        EXPECT_THROW(c.add(data), Engine::OverflowError) << c.name;
        EXPECT_EQ(data.SendLen(), before) << c.name;
        Bytes bytes = PacketBytes(data);
        ASSERT_EQ(bytes.size(), static_cast<std::size_t>(before)) << c.name;
        // Together with the unchanged size, this shows that the refused add neither appended bytes
        // nor overwrote the end of the body.
        EXPECT_EQ(bytes.back(), 0x11) << c.name;
    }
    // Filling the packet up to the very limit is allowed.
    SendData full(3);
    // Leaves 4 bytes after the 4-byte header and this body, just enough for the int.
    full.AddBytes(Bytes(static_cast<std::size_t>(SocketDataBase::mMaxPackageLen - 8)));
    EXPECT_NO_THROW(full.AddInt(5));
    EXPECT_EQ(full.SendLen(), SocketDataBase::mMaxPackageLen);
    ReceiveData packet(PacketBytes(full), 0);
    EXPECT_EQ(packet.Len(), SocketDataBase::mMaxPackageLen - 4);
}

TEST(SendDataTest, RestReusesThePacketWithItsCommand) {
    SendData data(9);
    data.AddInt(77);
    PacketBytes(data);
    data.Sended = true;
    data.Rest();
    EXPECT_FALSE(data.Sended);
    EXPECT_FALSE(data.IsEnd());
    data.AddShort(5);
    // The command 9 survives, while the length is 2 and only the new short follows, so nothing of
    // the earlier int 77 remains.
    EXPECT_EQ(PacketBytes(data), (Bytes{0x02, 0x00, 0x09, 0x00, 0x05, 0x00}));
}

TEST(ReceiveDataTest, ReadsStopAtThePacketLengthNotAtTheBuffer) {
    TestSupport::LogCapture log;
    // A 2-byte body followed by bytes of the next packet in the same buffer.
    const Bytes stream = {0x02, 0x00, 0x05, 0x00, 0xAA, 0xBB, 0x01, 0x02, 0x03, 0x04};
    ReceiveData packet(stream, 0);
    EXPECT_EQ(packet.Len(), 2);
    EXPECT_EQ(packet.ReadInt(), 0);  // four bytes are there, but only two are this packet's
    EXPECT_TRUE(Logged(log, "GetNetValue数组越界"));
    // A failed read still moves the position by the size it asked for, here to 4 in a body of 2.
    // The next read therefore fails as well, although the buffer holds more bytes.
    EXPECT_EQ(packet.ReadPosition(), 4);
    EXPECT_TRUE(packet.ReadBytes(1).empty());

    // A reused body buffer keeps its old, longer bytes; reads still end at the length.
    ReceiveData reused(64);
    reused.SetBuffer(Bytes{0x01, 0x00, 0x01, 0x00, 0x7F}, 0);
    EXPECT_EQ(reused.Data().size(), 64u);
    EXPECT_EQ(reused.ReadByte(), 0x7F);
    // Without this, the message from the first packet's failed read would satisfy the check below.
    log.Clear();
    EXPECT_EQ(reused.ReadByte(), 0);
    EXPECT_TRUE(Logged(log, "GetNetValue数组越界"));
    // A text whose count runs past the body gives nothing.
    ReceiveData text(Bytes{0x03, 0x00, 0x01, 0x00, 0x10, 0x00, 0x41}, 0);
    // The body is 3 bytes: a count of 16 and a single character. The text is refused whole instead
    // of being cut to what is there.
    EXPECT_EQ(text.ReadString(), "");
}

TEST(ReceiveDataTest, MalformedHeadersAreRejected) {
    struct Case {
        const char* name;
        Bytes bytes;
        int offset;
    };
    // These headers are little-endian, so the test relies on the flag being false. With length -1,
    // 4 - 1 = 3 bytes would seem to fit in the 5 given, so an end-of-buffer check alone would
    // accept it; the sign has to be checked too. Offset 2 leaves only 2 of the 4 header bytes.
    const Case cases[] = {
        {"negative length", {0x00, 0x80, 0x01, 0x00}, 0},
        {"length -1", {0xFF, 0xFF, 0x01, 0x00, 0x00}, 0},
        {"body past the buffer", {0x05, 0x00, 0x01, 0x00, 0x01}, 0},
        {"header cut short", {0x00, 0x00, 0x01}, 0},
        {"offset past the end", {0x00, 0x00, 0x01, 0x00}, 2},
        {"negative offset", {0x00, 0x00, 0x01, 0x00}, -1},
    };
    for (const Case& c : cases) {
        // The constructor itself validates the header, so a malformed packet never becomes an
        // object.
        EXPECT_THROW(ReceiveData(c.bytes, c.offset), PacketFormatError) << c.name;
    }
}

TEST(BufferBaseTest, StaticReadersAndWritersAgree) {
    for (bool big : {false, true}) {
        ByteOrder order(big);
        Bytes bytes = BufferBase::GetBuffer(std::int32_t{-5});
        // A value above 32 bits, so that a long cut down to an int would be noticed.
        Bytes more = BufferBase::GetBuffer(std::int64_t{1} << 40);
        bytes.insert(bytes.end(), more.begin(), more.end());
        more = BufferBase::GetBuffer(std::string_view("ok"));
        bytes.insert(bytes.end(), more.begin(), more.end());
        more = BufferBase::GetBuffer(true);
        bytes.insert(bytes.end(), more.begin(), more.end());
        // The offsets follow from the sizes written: int at 0 to 3, long at 4 to 11, text at 12 to
        // 15 (2-byte count and 2 characters), bool at 16.
        EXPECT_EQ(BufferBase::SReadInt(bytes, 0), -5);
        EXPECT_EQ(BufferBase::SReadLong(bytes, 4), std::int64_t{1} << 40);
        EXPECT_EQ(BufferBase::SReadString(bytes, 12), "ok");
        EXPECT_TRUE(BufferBase::SReadBool(bytes, 16));
    }
    TestSupport::LogCapture log;
    // Unlike a bad packet header, a static read outside the buffer does not throw: it logs and
    // returns 0. Here an int needs 4 bytes and gets 3.
    EXPECT_EQ(BufferBase::SReadInt(Bytes{1, 2, 3}, 0), 0);
    EXPECT_EQ(BufferBase::SReadShort(Bytes{1, 2, 3}, -1), 0);
    // Comparing the whole log proves one message per failed read and none besides.
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{"GetNetValue数组越界", "GetNetValue数组越界"}));
}

namespace {
Bytes MakePacket(std::int16_t cmd, std::size_t body, std::uint8_t fill) {
    SendData data(cmd);
    data.AddBytes(Bytes(body, fill));
    return data.GetPacketBytes();
}
}  // namespace

TEST(BufferBaseTest, KeepsAHalfPacketAtTheFrontUntilTheRestArrives) {
    BufferBase buffer(2048);
    const Bytes first = MakePacket(1, 10, 0xA1);
    const Bytes second = MakePacket(2, 10, 0xB2);
    Bytes read = first;
    // The second packet is 14 bytes long, so its first 7 hold the full header and 3 of the 10 body
    // bytes. The length is already readable, yet the packet must not count as complete.
    read.insert(read.end(), second.begin(), second.begin() + 7);  // one and a half packets
    buffer.Push(read.data(), static_cast<int>(read.size()));

    ASSERT_TRUE(buffer.IsFullData());
    auto packet = buffer.GetReceiveData();
    // Pop drops the packet just taken and moves the 7 leftover bytes to the front, as Pos() 0 and
    // Index() 7 show. The packet object stays usable afterwards.
    buffer.Pop();
    EXPECT_EQ(packet->Cmd(), 1);
    EXPECT_FALSE(buffer.IsFullData());
    EXPECT_EQ(buffer.Pos(), 0);
    EXPECT_EQ(buffer.Index(), 7);
    EXPECT_TRUE(std::equal(second.begin(), second.begin() + 7, buffer.Buffer().begin()));

    // The rest is appended at Index(), directly behind the kept half, which joins the two pieces
    // into one packet.
    buffer.Push(second.data() + 7, static_cast<int>(second.size() - 7));
    ASSERT_TRUE(buffer.IsFullData());
    packet = buffer.GetReceiveData();
    buffer.Pop();
    EXPECT_EQ(packet->Cmd(), 2);
    EXPECT_EQ(Bytes(packet->Body().begin(), packet->Body().end()), Bytes(10, 0xB2));
    EXPECT_EQ(buffer.Index(), 0);
}

TEST(BufferBaseTest, ThreeWholePacketsInOneReadGiveThree) {
    BufferBase buffer(2048);
    Bytes read;
    for (std::int16_t cmd = 1; cmd <= 3; ++cmd) {
        // The bodies are 3, 6 and 9 bytes long, so a cut at the wrong place would give a wrong
        // command or length.
        Bytes p = MakePacket(cmd, static_cast<std::size_t>(cmd) * 3, static_cast<std::uint8_t>(cmd));
        read.insert(read.end(), p.begin(), p.end());
    }
    buffer.Push(read.data(), static_cast<int>(read.size()));
    std::vector<int> cmds;
    // Several packets can arrive in one read, so the buffer is asked again after each Pop until no
    // whole packet is left.
    while (buffer.IsFullData()) {
        auto packet = buffer.GetReceiveData();
        buffer.Pop();
        cmds.push_back(packet->Cmd());
        EXPECT_EQ(packet->Len(), packet->Cmd() * 3);
    }
    EXPECT_EQ(cmds, (std::vector<int>{1, 2, 3}));
}

TEST(BufferBaseTest, GrowsByTheReadPlus1024AndRejectsANegativeLength) {
    BufferBase buffer(16);
    const Bytes big(20, 0);
    buffer.Push(big.data(), 10);
    EXPECT_EQ(buffer.Size(), 16);
    // 10 bytes are already held, so 30 do not fit in 16 and the buffer grows to 16 + 20 + 1024 =
    // 1060. The earlier bytes are kept, giving an Index() of 30.
    buffer.Push(big.data(), 20);
    EXPECT_EQ(buffer.Size(), 16 + 20 + 1024);
    EXPECT_EQ(buffer.Index(), 30);

    BufferBase bad(64);
    const Bytes negative = {0xFE, 0xFF, 0x01, 0x00};
    bad.Push(negative.data(), 4);
    // The length bytes read as -2 in little-endian. Push accepts them unchecked; the header is
    // judged only when the buffer is asked for a whole packet.
    EXPECT_THROW(bad.IsFullData(), PacketFormatError);
}
