// The text of a message (an error's, a fault's), in place of the standard
// string, whose header alone cost each translation unit more to compile than
// the code that builds messages (see vec.h). Held with a terminating NUL so
// that it goes to C as it is.
#pragma once

#include "syntax/str.h"
#include "syntax/vec.h"

namespace boxspring {

class Text {
 public:
  Text() = default;
  Text(const char* text) { append(text); }
  template <Chars S>
  Text(const S& text) {
    append(Str(text.data(), text.size()));
  }

  const char* data() const { return chars_.empty() ? "" : chars_.data(); }
  const char* c_str() const { return data(); }
  size_t size() const { return chars_.empty() ? 0 : chars_.size() - 1; }
  bool empty() const { return chars_.empty(); }
  Str view() const { return {data(), size()}; }
  // A view of the text of another library's type (see Str).
  template <CharView V>
  operator V() const {
    return view();
  }

  // `text` may be a view of this text itself.
  Text& append(Str text) {
    if (text.empty()) return *this;
    if (!chars_.empty()) chars_.pop_back();
    chars_.append(Slice<char>(text.data(), text.size()));
    chars_.push_back('\0');
    return *this;
  }
  Text& operator+=(Str text) { return append(text); }
  Text& operator+=(char c) { return append(Str(&c, 1)); }

  friend bool operator==(const Text& a, Str b) { return a.view() == b; }

 private:
  Vec<char> chars_;  // the text and its NUL; empty for no text
};

}  // namespace boxspring
