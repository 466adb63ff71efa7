#pragma once
// The batch commands' output file, tried before the work that fills it, so a long rip or run does
// not end in a file that cannot be written. Opened to append, so a file that is there keeps its
// contents until the command replaces them; one made here is removed again unless kept.
#include <string>

namespace cli {

class OutputProbe {
 public:
  explicit OutputProbe(std::string path);
  ~OutputProbe();
  OutputProbe(const OutputProbe&) = delete;
  OutputProbe& operator=(const OutputProbe&) = delete;

  bool ok() const { return ok_; }
  // "cannot create FILE: reason" when the file cannot be opened.
  const std::string& problem() const { return problem_; }
  void keep() { kept_ = true; }

 private:
  std::string path_;
  std::string problem_;
  bool ok_ = false;
  bool made_ = false;
  bool kept_ = false;
};

}  // namespace cli
