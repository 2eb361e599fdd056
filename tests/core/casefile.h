// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "json.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace onkai::test {

// A table of cases kept as JSON beside the tests, shared with the web
// edition's tests. Throws when the file is missing or is not JSON.
inline json::Value ReadCaseFile(const std::string &name)
{
    const std::string path = std::string(ONKAI_CASES_DIR) + "/" + name;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read " + path);
    std::stringstream text;
    text << file.rdbuf();
    std::optional<json::Value> value = json::parse(text.str());
    if (!value)
        throw std::runtime_error(path + " is not JSON");
    return *value;
}

}  // namespace onkai::test
