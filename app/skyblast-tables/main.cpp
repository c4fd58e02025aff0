// skyblast-tables SOURCE_DIR OUTPUT_DIR
// Compiles the table sources SOURCE_DIR/<Table>.csv into OUTPUT_DIR/<Table>.bytes.
// skyblast-tables --check SOURCE_DIR [RESOURCES_DIR]
// Only reports errors, and checks as well that every level row names a level template in
// RESOURCES_DIR (default: SOURCE_DIR/../Resources, as in the content folder) that can end.
// Exit status 0 on success, 1 on errors in the sources, 2 on a usage error or an output
// that cannot be written.

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include <engine/errors.h>
#include <engine/files.h>

#include "table_compiler.h"

int main(int argc, char** argv) {
    bool check = argc >= 2 && std::string(argv[1]) == "--check";
    int first = check ? 2 : 1;
    int given = argc - first;
    if (check ? (given < 1 || given > 2) : given != 2) {
        std::cerr << "usage: skyblast-tables SOURCE_DIR OUTPUT_DIR\n"
                     "       skyblast-tables --check SOURCE_DIR [RESOURCES_DIR]\n";
        return 2;
    }
    std::string resources;
    if (check) {
        resources = given == 2 ? std::string(argv[first + 1])
                               : (std::filesystem::path(argv[first]) / ".." / "Resources").lexically_normal().string();
        if (!Engine::Files::DirectoryExists(resources)) {
            std::cerr << "skyblast-tables: no resource folder " << resources
                      << " to check the level templates in (give it after SOURCE_DIR)\n";
            return 2;
        }
    }
    TableCompiler::Result result = TableCompiler::Compile(argv[first], resources);
    for (const auto& error : result.errors) {
        std::cerr << error.ToString() << "\n";
    }
    if (!result.errors.empty()) {
        return 1;
    }
    if (check) {
        return 0;
    }
    std::string out = argv[first + 1];
    try {
        for (const auto& [name, bytes] : result.files) {
            Engine::Files::WriteAllBytes(std::string(out).append("/").append(name).append(".bytes"), bytes);
        }
    } catch (const std::exception& e) {
        std::cerr << "skyblast-tables: " << e.what() << "\n";
        return 2;
    }
    return 0;
}
