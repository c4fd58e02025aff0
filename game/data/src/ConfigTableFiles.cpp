// Where the tables' files come from, apart from the record code so that tools and the
// fuzzers can read table images without the file lookup.
#include <corvantis/assets/LoaderFiles.h>

#include "game/data/ConfigBase.h"

namespace ScriptProject::Config {

std::optional<std::vector<std::uint8_t>> LoadTableFile(const char* fileName) {
    return Corvantis::LoaderFiles::LoadConfigFile(fileName);
}

}  // namespace ScriptProject::Config
