#pragma once
// Filler text for the text benchmarks: words and spaces, cut to the given length.

#include <string>

inline std::string filler_words(std::size_t chars) {
  static const char* kWords[] = {"lorem ", "ipsum ", "dolor ", "sit ", "amet, ", "consectetur ", "adipiscing ", "elit "};
  std::string s;
  for (std::size_t i = 0; s.size() < chars; ++i) s += kWords[i % 8];
  s.resize(chars);
  return s;
}
