// Script objects as packet bodies: written with the serializer by the sender, decoded
// once by the receiver.

#include <corvantis/net/SocketData.h>
#include <corvantis/script/CodeTool.h>
#include <corvantis/script/Reflect.h>

#include <gtest/gtest.h>

#include "test_support.h"

using namespace Corvantis::NetTool;

namespace {

// Checks how script objects travel as packet bodies. The fixture hands a shared module describing
// two script classes to the tool, which SendData then uses to encode an object and ReceiveData
// uses to decode one by its registered name. The byte order is a process-wide flag, so the round
// trip runs under both settings and resets it at the end.
class Shot : public Corvantis::Script::ScriptClass<Shot> {
public:
    std::int32_t damage = 0;
    std::string skin;
    float speed = 0;
};

class Blank : public Corvantis::Script::ScriptClass<Blank> {
public:
    std::shared_ptr<Shot> shot;
};

Corvantis::Script::Module& ShotModule() {
    // Both statics are set up on the first call only, so the classes are registered once although
    // SetUp runs before each test. The inner static outlives the lambda, which keeps the returned
    // reference valid.
    static Corvantis::Script::Module& module = []() -> Corvantis::Script::Module& {
        static Corvantis::Script::Module m("Tests.NetSocket");
        Corvantis::Script::DefineClass<Shot>(m, "Net", "Shot")
            .Field("damage", &Shot::damage)
            .Field("skin", &Shot::skin)
            .Field("speed", &Shot::speed);
        Corvantis::Script::DefineClass<Blank>(m, "Net", "Blank").Field("shot", &Blank::shot);
        return m;
    }();
    return module;
}

class ObjectBodyTest : public ::testing::Test {
protected:
    void SetUp() override { mTool.AddAssembly(ShotModule()); }
    Corvantis::CodeTool_SYS mTool;
};

}  // namespace

TEST_F(ObjectBodyTest, AnObjectBodyComesBackAsTheSameValuesAndIsDecodedOnce) {
    for (bool big : {false, true}) {
        BufferBase::IsHDate.store(big);
        auto shot = std::make_shared<Shot>();
        shot->damage = 7;
        shot->skin = "ab";
        shot->speed = 1.5f;
        SendData data(12);
        data.AddCSLEObject(&mTool, shot);
        const Bytes bytes = data.GetPacketBytes();
        // The body is the serializer's encoding; only the header follows the byte order.
        EXPECT_EQ(Bytes(bytes.begin() + 4, bytes.end()),
                  (Bytes{0x08, 0x07, 0x12, 0x02, 0x61, 0x62, 0x1D, 0x00, 0x00, 0xC0, 0x3F}));

        ReceiveData packet(bytes, 0);
        auto back = std::dynamic_pointer_cast<Shot>(packet.GetCSLEObject(&mTool, "Net.Shot"));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->damage, 7);
        EXPECT_EQ(back->skin, "ab");
        EXPECT_EQ(back->speed, 1.5f);
        // Kept: the same object, whatever class a later call names.
        EXPECT_EQ(packet.GetCSLEObject(&mTool, "Net.Blank").get(), back.get());
        // A new packet in the same object decodes again.
        packet.SetBuffer(bytes, 0);
        // The first object is still held by back, so its address cannot be reused and a differing
        // pointer proves a fresh decode.
        EXPECT_NE(packet.GetCSLEObject(&mTool, "Net.Shot").get(), back.get());
    }
    BufferBase::IsHDate.store(false);
}

TEST_F(ObjectBodyTest, AnObjectWithoutValuesAddsNothing) {
    SendData data(1);
    data.AddCSLEObject(&mTool, std::make_shared<Blank>());
    // The shot pointer is null, so the packet stays at its 4-byte header.
    EXPECT_EQ(data.SendLen(), 4);
}

TEST_F(ObjectBodyTest, AnObjectTooLargeForAPacketIsRefused) {
    auto shot = std::make_shared<Shot>();
    shot->skin = std::string(40000, 'x');
    SendData data(1);
    EXPECT_THROW(data.AddCSLEObject(&mTool, shot), Engine::OverflowError);
    // Still only the header: the refused object left no partial body behind.
    EXPECT_EQ(data.SendLen(), 4);
}
