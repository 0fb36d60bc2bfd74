#pragma once
// A fake of a guest function whose arguments are all words, its shape given at run time: the
// words (this from ecx first for a method), popped as its convention pops, given to a body
// that answers nothing (eax kept), a word in eax or a double on the x87 stack. One type
// serves every such function, so that a table of fakes compiles as one function; typed
// fakes (engine/testing/fake.h) serve where a body wants typed arguments.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime/guest.h"

namespace qv::testing {

enum class Gives : uint8_t { kNothing, kWord, kDouble };

struct WordsAnswer {
  u32 word = 0;
  f64 value = 0.0;
};

inline WordsAnswer Word(u32 word) {
  return {word, 0.0};
}

// A row of a table of fakes that only answer, each with its shape.
struct AnsweringFake {
  const char* name;
  Convention convention;
  uint32_t words;  // this first for a method
  Gives gives;
  WordsAnswer answer;
  bool recorded = true;
};

class WordsFake {
 public:
  using Body = std::function<WordsAnswer(Env&, const std::vector<u32>& words)>;

  // At the entry, taken over, in the running image fixture.
  WordsFake(u32 entry, Convention convention, uint32_t words, Gives gives, Body body);
  WordsFake(const WordsFake&) = delete;
  WordsFake& operator=(const WordsFake&) = delete;
  ~WordsFake();

  u32 address() const { return address_; }

 private:
  void Run(X86Context& ctx, uint8_t* mem);

  Convention convention_;
  uint32_t words_;
  Gives gives_;
  Body body_;
  uint32_t slot_ = 0;
  u32 address_ = 0;
};

// A words fake at the entry, kept in `fakes` (shared pointers), that first appends {name, its
// words} to `log` when one is given.
template <class Fakes, class Log>
void AddWordsFake(Fakes& fakes, Log* log, u32 entry, std::string name, Convention convention,
                  uint32_t words, Gives gives, WordsFake::Body body) {
  fakes.push_back(std::make_shared<WordsFake>(
      entry, convention, words, gives,
      [log, name = std::move(name), body = std::move(body)](Env& g, const std::vector<u32>& w) {
        if (log != nullptr) log->push_back({name, w});
        return body(g, w);
      }));
}

}  // namespace qv::testing
