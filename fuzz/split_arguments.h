// SPDX-License-Identifier: MIT
// Fuzz input as a list of texts: the bytes between NUL bytes, as argv and envp
// hold them. Shared by the targets that take argument or environment lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

class text_list {
 public:
  // first: an element put before the texts of the input (argv[0]), or nullptr.
  text_list(const uint8_t* data, size_t size, const char* first = nullptr, size_t limit = 256) {
    if (first) texts_.emplace_back(first);
    size_t start = 0;
    for (size_t i = 0; i <= size && texts_.size() < limit; ++i) {
      if (i == size || data[i] == 0) {
        texts_.emplace_back(reinterpret_cast<const char*>(data) + start, i - start);
        start = i + 1;
      }
    }
    for (std::string& t : texts_) pointers_.push_back(t.data());
    pointers_.push_back(nullptr);
  }
  char** get() { return pointers_.data(); }
  int count() const { return int(texts_.size()); }
  const std::string& operator[](int i) const { return texts_[size_t(i)]; }

 private:
  std::vector<std::string> texts_;
  std::vector<char*> pointers_;
};

}  // namespace fuzz
