// SPDX-License-Identifier: MIT
// Names for the cases of parameterised suites, as gtest accepts them (letters,
// digits and '_'), so that `ctest -N` and a failure say which case it is. A case
// type also gets a PrintTo of its own, in the test's namespace, for the
// "GetParam() = ..." line.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace support {

// A description as a case name: letters and digits kept, every other character
// '_' ("-W alone" is "_W_alone").
inline std::string case_name(std::string_view what) {
  std::string name;
  for (char c : what) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name.empty() ? std::string("_") : name;
}

// A case's values as a case name: a '-' before a digit is 'm' (minus), every
// other run of signs one '_', none at either end ("(-5, 7) to (3, 2)" is
// "m5_7_to_3_2").
inline std::string values_name(std::string_view values) {
  std::string name;
  for (size_t i = 0; i < values.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(values[i]);
    if (std::isalnum(c)) {
      name += char(c);
    } else if (c == '-' && i + 1 < values.size() &&
               std::isdigit(static_cast<unsigned char>(values[i + 1]))) {
      if (!name.empty() && name.back() != '_') name += '_';
      name += 'm';
    } else if (!name.empty() && name.back() != '_') {
      name += '_';
    }
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name.empty() ? std::string("_") : name;
}

// The name generator for a table whose cases carry a name (`name` or `what`).
struct named_cases {
  template <class Case>
  std::string operator()(const testing::TestParamInfo<Case>& info) const {
    if constexpr (requires { info.param.name; })
      return case_name(info.param.name);
    else
      return case_name(info.param.what);
  }
};

// The name generator for a table of plain values: the case as its PrintTo
// prints it, through values_name.
struct printed_cases {
  template <class Case>
  std::string operator()(const testing::TestParamInfo<Case>& info) const {
    return values_name(testing::PrintToString(info.param));
  }
};

}  // namespace support
