// Comments and processing instructions found by their terminators, '>' by
// '>', and runs of them passed at once: equals ScanMarkup (and, for runs,
// ScanMarkupNode node after node) on every comment and processing
// instruction outside a document type body.
//
// Included by Scanner.cpp alone, whose file-local functions these are: kept
// internal to it, they are compiled for its one use, as its own functions
// are: as functions of a file of their own, a megabyte of comments and
// processing instructions took 15 % more instructions (4.55 M against 3.95 M).
#pragma once

#include <cstdint>

#include "platform/Compiler.h"
#include "xml/Scanner.h"
#include "xml/ScannerSteps.h"
#include "xml/UnitSearch.h"
#include "xml/accel/CharacterDataPass.h"

namespace {

using xml_detail::Finish;
using xml_detail::FindTagNameEnd;
using xml_detail::PassCharacterData;
using xml_detail::ScanMarkup;

// Comments and processing instructions outside a document type body, which
// ScanMarkup would take unit by unit up to their first unit of content: the
// terminator is sought from there, '>' by '>'. What ends the text first is
// left to ScanMarkup. REQUIRES: the unit at cursor.pos is '<'.
QV_NOINLINE int32_t ScanCommentOrInstruction(ScanCursor& cursor, ScanToken& token) {
  const char16_t* const text = cursor.text;
  const int32_t p = cursor.pos;
  if (text[p + 1] == u'?') {
    const int32_t nameEnd = FindTagNameEnd(text, p + 2);
    if (text[nameEnd] != 0) {
      // The units before the '>' may be the target's own: <?p?> ends at once.
      for (int32_t q = FindUnit<u'>'>(text, nameEnd); text[q] != 0; q = FindUnit<u'>'>(text, q + 1)) {
        if (q > 2 && text[q - 1] == u'?') {
          cursor.tokenStart = p + 2;
          cursor.tokenEnd = nameEnd - 1;
          cursor.pos = q + 1;
          return Finish(cursor, token, NodeKind::PROCESSING_INSTRUCTION);
        }
      }
    }
  } else if (text[p + 2] == u'-' && text[p + 3] == u'-') { // "<!--"; the dashes may end it: <!--> is whole
    for (int32_t q = FindUnit<u'>'>(text, p + 4); text[q] != 0; q = FindUnit<u'>'>(text, q + 1)) {
      if (text[q - 1] == u'-' && text[q - 2] == u'-') {
        cursor.pos = q + 1;
        return Finish(cursor, token, NodeKind::COMMENT);
      }
    }
  }
  return ScanMarkup(cursor, token);
}

// ScanMarkupNode at a '<' followed by '?' or '!': the comments and processing
// instructions from there that end, with the character data between them, are
// passed in one loop, without a return to the caller per node and without the
// search of a target's name, which the caller does not read. No '>' lies
// inside a target's name, so a processing instruction's terminator is sought
// from its '?' on. What is not passed (another kind of node, or one that the
// text ends inside) is scanned as ScanNode scans it.
// REQUIRES: the unit at cursor.pos is '<', followed by '?' or '!'.
QV_NOINLINE int32_t PassCommentsAndInstructions(ScanCursor& cursor, ScanToken& token) {
  const char16_t* const text = cursor.text;
  int32_t p = cursor.pos;
  while (text[p] == u'<') {
    int32_t q;
    if (text[p + 1] == u'?') {
      q = FindUnitNear<u'>'>(text, p + 2);
      while (text[q] != 0 && !(q > 2 && text[q - 1] == u'?')) q = FindUnitNear<u'>'>(text, q + 1);
    } else if (text[p + 1] == u'!' && text[p + 2] == u'-' && text[p + 3] == u'-') {
      q = FindUnitNear<u'>'>(text, p + 4);
      while (text[q] != 0 && !(text[q - 1] == u'-' && text[q - 2] == u'-')) q = FindUnitNear<u'>'>(text, q + 1);
    } else {
      break;
    }
    if (text[q] == 0) break;
    p = q + 1;
    if (text[p] != u'<' && text[p] != 0) p = PassCharacterData(text, p);
  }
  if (p == cursor.pos) return ScanCommentOrInstruction(cursor, token);
  cursor.pos = p;
  return ScanMarkupNode(cursor, token);
}

} // namespace
