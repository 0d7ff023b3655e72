/*
 * Checks the open-element stack at four points: how its room grows, which entry an end tag closes,
 * when an end tag simply repeats the top name, and whether long mixed runs of operations agree
 * with a plain search. Names are laid out in one text, and the stack is given offsets into it, as
 * it would be in a parse. The last test keeps a second, simple stack beside the real one and
 * compares the two after every step.
 */
#include "xml/NameStack.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "xml/Scanner.h"

namespace {

// A text holding names one after another, and where each one lies.
class CNames {
 public:
  // Returns the name's number, not its offset. The space added after it ends the name for the
  // stack, which reads lengths from the text.
  int32_t Add(const std::u16string& name) {
    m_starts.push_back(static_cast<int32_t>(m_text.size()));
    m_text += name;
    m_text += u' ';
    return static_cast<int32_t>(m_starts.size()) - 1;
  }
  int32_t Start(int32_t name) const { return m_starts[static_cast<size_t>(name)]; }
  // Relies on names holding no space; an empty name gives 0, since its own separator is found at
  // once.
  int32_t Length(int32_t name) const {
    const size_t start = static_cast<size_t>(Start(name));
    return static_cast<int32_t>(m_text.find(u' ', start) - start);
  }
  // The next Add may move the text, so every name has to be added before a stack is built on this
  // pointer.
  const char16_t* Text() const { return m_text.c_str(); }

 private:
  std::u16string m_text;
  std::vector<int32_t> m_starts;
};

TEST(NameStack, DoublesWhenTheNextEntryWouldNotFit) {
  CNames names;
  const int32_t a = names.Add(u"a");
  CNameStack stack(names.Text());
  EXPECT_EQ(stack.Capacity(), 7);
  for (int32_t depth = 1; depth <= 28; ++depth) {
    stack.Push(names.Start(a), depth);
    // Entry 0 takes one place, so room for 7 holds six names: the 7th push doubles it to 14, the
    // 14th to 28 and the 28th to 56.
    const int32_t expected = depth < 7 ? 7 : depth < 14 ? 14 : depth < 28 ? 28 : 56;
    EXPECT_EQ(stack.Capacity(), expected) << depth << " names";
  }
  // The first growth copies out of the inline array and the later ones resize a heap block, so
  // this covers both paths.
  for (int32_t entry = 1; entry <= 28; ++entry) EXPECT_EQ(stack.Element(entry), entry) << "entries survive growth";
  EXPECT_EQ(stack.Element(0), 0);
}

TEST(NameStack, FindsTheInnermostEntryThatTheEndTagCloses) {
  struct {
    std::vector<std::u16string> open; // outermost first
    std::u16string endTag;
    int32_t entry;
  } const cases[] = {
      {{u"a"}, u"a", 1},
      {{u"a", u"b"}, u"a", 1},
      {{u"a", u"b", u"a"}, u"a", 3},
      {{u"a", u"b", u"a", u"c"}, u"a", 3},
      {{u"a=b", u"c"}, u"a", 1},
      {{u"a[1]", u"c"}, u"a", 1},
      {{u"a]", u"c"}, u"a", 1},
      {{u"a=b=c", u"x"}, u"a=b", 1},
      {{u"ab", u"c"}, u"a", 0},
      {{u"a", u"c"}, u"ab", 0},
      {{u"a", u"c"}, u"a=b", 0},
      {{u"A", u"c"}, u"a", 0},
      {{u"a", u"c"}, u"", 0},
      {{}, u"a", 0},
  };
  for (const auto& c : cases) {
    CNames names;
    std::vector<int32_t> open;
    for (const auto& name : c.open) open.push_back(names.Add(name));
    // The end tag goes into the same text because the search takes it as an offset, just like the
    // open names.
    const int32_t endTag = names.Add(c.endTag);
    CNameStack stack(names.Text());
    // Elements start at 100, so returning an element instead of an entry number would fail the
    // comparison.
    for (int32_t name : open) stack.Push(names.Start(name), 100 + name);
    EXPECT_EQ(stack.FindInnermost(names.Start(endTag), names.Length(endTag)), c.entry)
        << std::string(c.endTag.begin(), c.endTag.end());
  }
}

TEST(NameStack, TakesAnEndTagThatRepeatsTheTopNameAsItWasOpened) {
  struct {
    std::u16string top; // the start tag's units from its name on
    std::u16string endTag; // the end tag's units after "</"
    int32_t length;
  } const cases[] = {
      {u"aa>", u"aa>", 2},
      {u"aa x='1'>", u"aa>", 2},
      {u"a/>", u"a>", 1},
      {u"aa>", u"aa >", 0},
      {u"aa>", u"a>", 0},
      {u"a>", u"aa>", 0},
      {u"aa>", u"aA>", 0},
      {u"a=b>", u"a>", 0}, // FindInnermost takes it, by the name test
      {u"aa>", u"aa", 0},  // the end of the text
  };
  for (const auto& c : cases) {
    const std::u16string text = c.top + u"</" + c.endTag;
    // Skips "</". For "a/>" closed by "a>", the units differ at index 1, but '/' ends the open
    // name and '>' the end tag, so the length is 1.
    const char16_t* const endTag = text.c_str() + c.top.size() + 2;
    CNameStack stack(text.c_str());
    EXPECT_EQ(stack.ClosesTop(endTag), 0) << "nothing open";
    stack.Push(0, 1);
    EXPECT_EQ(stack.ClosesTop(endTag), c.length) << std::string(text.begin(), text.end());
  }
}

// The filter and the index against a walk of every entry, over random pushes,
// pops, pops of many entries at once and searches with names that are often
// prefixes of one another.
TEST(NameStack, AgreesWithALinearSearch) {
  const std::u16string alphabet = u"ab=[";
  // The fixed seed repeats the same operations on every run, while the index's hash seed still
  // differs between processes.
  std::mt19937 random(20240611);
  for (int round = 0; round < 200; ++round) {
    CNames names;
    std::vector<int32_t> pool;
    for (int i = 0; i < 60; ++i) {
      // The first unit is a, b or c, never '=' or '[', as Push requires; up to four more units
      // follow.
      std::u16string name(1, u'a' + static_cast<char16_t>(random() % 3));
      for (size_t length = random() % 5; length > 0; --length) name += alphabet[random() % alphabet.size()];
      pool.push_back(names.Add(name));
    }
    CNameStack stack(names.Text());
    std::vector<int32_t> open; // pool names of entries 1..top
    for (int step = 0; step < 300; ++step) {
      // Of 11 values, 0 to 4 push, 5 and 6 pop, 7 to 9 search and 10 pops to an entry. A pop drawn
      // on an empty stack becomes a search.
      const unsigned action = random() % 11;
      if (action == 10) {
        // Going to 0 is made frequent because PopTo then clears the filter and index at once
        // instead of popping entry by entry.
        const size_t entry = random() % 4 == 0 ? 0 : random() % (open.size() + 1);
        stack.PopTo(static_cast<int32_t>(entry));
        open.resize(entry);
      } else if (action < 5) {
        const int32_t name = pool[random() % pool.size()];
        stack.Push(names.Start(name), static_cast<ElementId>(open.size() + 1));
        open.push_back(name);
      } else if (action < 7 && !open.empty()) {
        stack.Pop();
        open.pop_back();
      } else {
        const int32_t endTag = pool[random() % pool.size()];
        const int32_t n = names.Length(endTag);
        int32_t expected = 0;
        for (int32_t entry = static_cast<int32_t>(open.size()); entry >= 1 && expected == 0; --entry) {
          const int32_t candidate = open[static_cast<size_t>(entry - 1)];
          const char16_t* text = names.Text() + names.Start(candidate);
          // The length test comes first so that the comparison stays inside the candidate. With
          // "ab=a" open and end tag "ab", two units match and '=' follows, so the entry is
          // expected.
          if (names.Length(candidate) >= n && CompareNames(text, names.Text() + names.Start(endTag), n) == 0 &&
              (names.Length(candidate) == n || IsNameEnd(text[n])))
            expected = entry;
        }
        ASSERT_EQ(stack.FindInnermost(names.Start(endTag), n), expected) << "round " << round << " step " << step;
      }
      ASSERT_EQ(stack.Top(), static_cast<int32_t>(open.size()));
    }
  }
}

} // namespace
