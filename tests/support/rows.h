// Rows of parameterised tests named after their own description, so that a
// failing row is named in the test's name ("Faults/WriteFailsTwice") and
// each row runs on a fixture of its own.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

// The words of description in camel case, everything but letters and digits
// dropped ("read-back differs" gives "ReadBackDiffers"): a name gtest takes.
inline std::string row_name(const char* description) {
    std::string name;
    bool word_start = true;
    for (const char* p = description; *p != '\0'; ++p) {
        unsigned char ch = static_cast<unsigned char>(*p);
        if (!std::isalnum(ch)) {
            word_start = true;
            continue;
        }
        name += word_start ? static_cast<char>(std::toupper(ch)) : static_cast<char>(ch);
        word_start = false;
    }
    return name;
}

inline std::string row_name(const std::string& description) { return row_name(description.c_str()); }

// The name generator of INSTANTIATE_TEST_SUITE_P for rows with a name field.
struct RowName {
    template <typename Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
        return row_name(info.param.name);
    }
};
