#pragma once
// A readable JSON form of a table store, for people looking into a save file:
//   {"tables": [{"name": ..., "attributes": [field...], "rows": [
//       {"key": ..., "attributes": [field...], "fields": [field...]}]}]}
//   field: {"key": ..., "kind": "Int32", "value": 5, "attributes": [field...]}
// "attributes" appears only when there are some, "value" only when the kind is not Null.
// Floats that are not finite are the texts "NaN" (or "NaN(0x7fa00000)" with the bits of an
// unusual NaN), "Infinity" and "-Infinity"; a Decimal
// is its decimal text ("-12.50"); a Char is a one-character text (or, read only, its code
// as a number). StoreToJson then StoreFromJson gives back the same store.

#include <string>
#include <string_view>

#include <corvantis/io/DataBase.h>

namespace Corvantis::Data {

std::string StoreToJson(const DataBase& store);
// Adds the tables described by the text to the store. Malformed text, a value outside its
// kind's range or a repeated name raises Engine::FormatError naming the place in the text.
void StoreFromJson(std::string_view text, DataBase& store);

}  // namespace Corvantis::Data
