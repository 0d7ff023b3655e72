// Runs of end tags against the rules layer, for names of every length around
// a block of eight units: each tag closing the top, and runs broken by a name
// one unit longer or shorter than the top's, by a unit after the name, by an
// end tag of an outer element, and by the end of the text.
#include <gtest/gtest.h>

#include <string>

#include "xml/testing/IndexComparison.h"

namespace {

std::u16string StartTag(const std::u16string& name) { return u"<" + name + u">"; }
std::u16string EndTag(const std::u16string& name) { return u"</" + name + u">"; }

TEST(EndTagRun, ClosesAsTheRulesForNamesOfEveryLength) {
  for (size_t length = 1; length <= 20; ++length) {
    // The names differ in their last unit alone, so a name test that stops
    // short of it meets a near miss.
    std::u16string outer(length, u'n'), middle(length, u'n'), inner(length, u'n');
    outer.back() = u'a';
    middle.back() = u'b';
    inner.back() = u'c';
    const std::u16string open = u"<r>" + StartTag(outer) + StartTag(middle) + StartTag(inner);
    const std::u16string closings[] = {
        EndTag(inner) + EndTag(middle) + EndTag(outer) + u"</r>",
        EndTag(inner) + EndTag(middle + u"x") + EndTag(middle) + EndTag(outer) + u"</r>",
        EndTag(inner) + EndTag(middle.substr(0, length - 1)) + EndTag(outer) + u"</r>",
        EndTag(inner) + u"</" + middle + u" >" + EndTag(outer) + u"</r>",
        EndTag(inner) + EndTag(outer) + u"</r>",
        EndTag(inner) + EndTag(middle) + u"</" + outer.substr(0, length - 1),
    };
    for (const std::u16string& closing : closings) {
      for (size_t lead = 0; lead < 9; ++lead) {
        const std::u16string text = std::u16string(lead, u' ') + open + closing;
        ASSERT_EQ(DifferenceFromRules(text), "") << std::string(text.begin(), text.end());
      }
    }
  }
}

} // namespace
