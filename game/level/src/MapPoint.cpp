/*
 * Reads and writes the waypoint records of a course and turns positions and rotations into their
 * bracketed texts. Game and editor records go through the same two field helpers, so their shared
 * part cannot drift apart, and each adds its own tag after it. Whole courses are a count followed
 * by records, with the count checked against the bytes left before memory is reserved.
 */
#include "game/level/MapPoint.h"

#include <algorithm>

#include <engine/errors.h>
#include <engine/std_compat.h>

using Corvantis::IO::AESReader;
using Corvantis::IO::AESWriter;

namespace {

// Shortest text that parses back to the same float.
void AppendNumber(std::string& out, float value) {
    char buffer[32];
    auto [end, error] = Engine::ToChars(buffer, buffer + sizeof buffer, value);
    // A failed conversion appends nothing.
    out.append(buffer, error == std::errc() ? end : buffer);
}

std::string Bracketed(std::initializer_list<float> values) {
    std::string text = "(";
    bool first = true;
    for (float v : values) {
        if (!first) {
            text += ", ";
        }
        first = false;
        AppendNumber(text, v);
    }
    text += ")";
    return text;
}

void ReadFields(AESReader& reader, MapPointFields& point) {
    // The order of these reads is the stream format and must match WriteFields line by line.
    point.id = reader.ReadInt32();
    point.len = reader.ReadSingle();
    point.centerId = reader.ReadInt32();
    point.clen = reader.ReadSingle();
    point.nextid = reader.ReadInt32();
    point.postion = reader.ReadString();
    point.qua = reader.ReadString();
}

void WriteFields(AESWriter& writer, const MapPointFields& point) {
    writer.WriteInt(point.id);
    writer.WriteFloat(point.len);
    writer.WriteInt(point.centerId);
    writer.WriteFloat(point.clen);
    writer.WriteInt(point.nextid);
    writer.WriteString(point.postion);
    writer.WriteString(point.qua);
}

// Five 4-byte numbers, two empty strings and the has-tag byte.
constexpr std::size_t kSmallestRecord = 5 * 4 + 1 + 1 + 1;

}  // namespace

void MapPointFields::SetPosition(const Engine::Vec3& position) {
    // The values 1, 2.5 and -3 become "(1, 2.5, -3)", which Helper::Vector3Format takes apart at
    // the commas.
    postion = Bracketed({position.x, position.y, position.z});
}

void MapPointFields::SetRotation(const Quaternion& rotation) {
    qua = Bracketed({rotation.x, rotation.y, rotation.z, rotation.w});
}

MapPoint MapPoint::Read(AESReader& reader) {
    MapPoint point;
    ReadFields(reader, point);
    // Without a tag the optional stays empty, which compares unequal to a tag holding default
    // values.
    if (reader.ReadBoolean()) {
        PointTag tag;
        tag.index = reader.ReadInt32();
        tag.key = reader.ReadString();
        point.tag = std::move(tag);
    }
    return point;
}

void MapPoint::Write(AESWriter& writer) const {
    WriteFields(writer, *this);
    // Written even when there is no tag, because the reader expects this byte before it decides
    // whether to go on.
    writer.WriteBool(tag.has_value());
    if (tag) {
        writer.WriteInt(tag->index);
        writer.WriteString(tag->key);
    }
}

MapEditorPoint MapEditorPoint::Read(AESReader& reader) {
    MapEditorPoint point;
    ReadFields(reader, point);
    if (reader.ReadBoolean()) {
        MapPointTag tag;
        tag.itemindex = reader.ReadInt32();
        tag.key = reader.ReadString();
        point.tag = std::move(tag);
    }
    return point;
}

void MapEditorPoint::Write(std::vector<std::uint8_t>& out) const {
    AESWriter writer("");
    WriteFields(writer, *this);
    writer.WriteBool(tag.has_value());
    if (tag) {
        writer.WriteInt(tag->itemindex);
        writer.WriteString(tag->key);
    }
    const auto& bytes = writer.Payload();
    out.insert(out.end(), bytes.begin(), bytes.end());
}

std::vector<MapPoint> ReadMapPoints(AESReader& reader) {
    std::int32_t count = reader.ReadInt32();
    // A record takes at least 23 bytes, so 100 bytes left allow 4 records and a count of 5 is
    // refused. Dividing the bytes, rather than multiplying the count, cannot overflow. A count of
    // 0 passes and gives an empty list.
    if (count < 0 || static_cast<std::size_t>(count) > reader.Remaining() / kSmallestRecord) {
        throw Engine::EndOfStreamError("map points: the count " + std::to_string(count) + " does not fit the " +
                                       std::to_string(reader.Remaining()) + " bytes left");
    }
    std::vector<MapPoint> points;
    points.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        points.push_back(MapPoint::Read(reader));
    }
    return points;
}

void WriteMapPoints(AESWriter& writer, const std::vector<MapPoint>& points) {
    writer.WriteInt(static_cast<std::int32_t>(points.size()));
    for (const auto& point : points) {
        point.Write(writer);
    }
}
