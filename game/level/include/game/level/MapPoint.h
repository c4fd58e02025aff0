#pragma once
// Waypoint records of a course map. MapPoint is read from (and, for tools, written to) the
// scrambled container; MapEditorPoint carries the same fields written plain, with the same
// primitive encodings, as a map editor saves them. Field order in a stream: id, len,
// centerId, clen, nextid, postion, qua, has-tag, then the tag's index and key only when
// has-tag is true. A cut-off record raises Engine::EndOfStreamError from the reader.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <corvantis/io/AesStream.h>
#include <engine/math.h>

#include "game/level/Helper.h"

// The tag of a game-side point.
struct PointTag {
    std::int32_t index = -1;
    std::string key;
    bool operator==(const PointTag&) const = default;
};

// The tag of an editor-side point.
struct MapPointTag {
    std::int32_t itemindex = -1;
    std::string key = "item";
    bool operator==(const MapPointTag&) const = default;
};

// The fields both records share, in stream order before the tag.
struct MapPointFields {
    std::int32_t id = 0;
    float len = 0;
    std::int32_t centerId = 0;
    float clen = 0;
    std::int32_t nextid = 0;
    std::string postion;  // "(x, y, z)"
    std::string qua;      // "(x, y, z, w)"
    bool operator==(const MapPointFields&) const = default;

    Engine::Vec3 Position() const { return Helper::Vector3Format(postion); }
    Quaternion Rotation() const { return Helper::QuaternionFormat(qua); }
    // Writes the texts the Format helpers read back exactly.
    void SetPosition(const Engine::Vec3& position);
    void SetRotation(const Quaternion& rotation);
};

class MapPoint : public MapPointFields {
public:
    std::optional<PointTag> tag;
    bool operator==(const MapPoint&) const = default;

    static MapPoint Read(Corvantis::IO::AESReader& reader);
    void Write(Corvantis::IO::AESWriter& writer) const;
};

class MapEditorPoint : public MapPointFields {
public:
    std::optional<MapPointTag> tag;
    bool operator==(const MapEditorPoint&) const = default;

    // The reader takes a plain image as it is; a scrambled one is accepted too.
    static MapEditorPoint Read(Corvantis::IO::AESReader& reader);
    // Appends the record's plain bytes.
    void Write(std::vector<std::uint8_t>& out) const;
};

// A whole course: a 32-bit count followed by that many records. A negative count, or one
// larger than the bytes left could hold, raises Engine::EndOfStreamError before anything is
// allocated.
std::vector<MapPoint> ReadMapPoints(Corvantis::IO::AESReader& reader);
void WriteMapPoints(Corvantis::IO::AESWriter& writer, const std::vector<MapPoint>& points);
