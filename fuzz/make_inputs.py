#!/usr/bin/env python3
"""Writes the fuzz targets' dictionaries (dict/<target>.dict) and seed corpora
(corpus/<target>/) from the readable lists below.

Every target reads UTF-16LE, so each dictionary token and seed text is written
in that encoding; a zero unit separates the pieces of one input. Run it again
after changing a list; files of a target's corpus that the lists no longer
name are removed.
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def utf16(text):
    return text.encode("utf-16-le", "surrogatepass")


def pieces(*texts):
    """One input of several texts, separated by zero units."""
    return b"\x00\x00".join(utf16(t) for t in texts)


# --- parse: document text, then path / attribute name pairs -------------------

MARKUP_TOKENS = [
    "<", ">", "/>", "</", "<?", "?>", "<!--", "-->", "<![CDATA[", "]]>",
    "<!DOCTYPE", "<!ENTITY", "<!ELEMENT", "<!ATTLIST", "<!NOTATION", "[", "]",
    "=", '"', "'", " ", "\t", "\n", "\r", "<Item", "Item", "ChangType",
    "ChangProject", "&amp;", "&lt;", "&gt;", "&quot;", "&apos;", "&#", "&#x", ";",
    "&thetasym;", "&alpha;", "\u00e9", "\ud800", "\udc00",
]
PATH_TOKENS = ["/", "//", "@", "[1]", "[@", "='", "']", "/@", "Item/Sub"]
ZERO_UNIT = "\x00"

PARSE_SEEDS = {
    "item": pieces('<Item ChangType="2" ChangProject="7"/>', "Item", "ChangType"),
    "nested": pieces("<a><b>x</b><c/></a>", "a", "", "", "b"),
    "unended": pieces('<Item ChangType="2">', "Item", "ChangType"),
    "lone_end_tag": pieces("<Item/></x>"),
    "siblings": pieces('<a/><Item ChangType="5"/>', "Item[2]", "ChangType", "Item", "x"),
    "moved_children": pieces("<r><a><b/><c/></r>", "r", "", "a", ""),
    "crossed": pieces("<a><b></a></b>"),
    "malformed_child": pieces("<r>< q/><s/></r>", "r"),
    "doctype": pieces('<!DOCTYPE r [ <!ENTITY e "a>b"> <!X> ]><r a="1"/>', "r", "a"),
    "prolog": pieces("<?xml version=\"1.0\"?><!-- c --><Item ChangType='3' ChangProject = '12'>"
                     "<![CDATA[<x>]]></Item>", "Item", "ChangProject"),
    "unquoted": pieces("<Item ChangType=3 ChangProject=12/>", "Item", "ChangProject"),
    "references": pieces("<Item a=\"x>'y\" ChangType=\"&#55;\" ChangProject=\"&#x1F600;&amp;&Alpha;\"/>",
                         "Item", "ChangProject", "", "a"),
    "valueless": pieces("<Item ChangType ChangProject=\"1\" ChangType=>", "Item", "ChangType"),
    "deep": pieces("".join("<e%d>" % i for i in range(12)) + "".join("</e%d>" % i for i in reversed(range(12)))),
    "scanner_errors": pieces('<a <!x> <!-x> <![x> <1 x="<"> a>b<c'),
    "paths": pieces("<Item><Sub/></Item>", "Item[@a='x]y']", "b", "Item/@ChangType", "c", "//Item", "d",
                    "/", "e", "Item[1a]", "f", "Item x", "g"),
    "report_limit": pieces("<r>" + "</x>" * 80 + "</r>"),
    # Floods of bad tags past a full report and past full diagnostics, where
    # the parse passes whole runs at once.
    "bad_tag_floods": pieces("<r>" + "<!x>" * 40 + "<<" * 50 + "< >" * 20 + "<>" * 10 + "< q/><s/>" + "</z>" * 10 + "</r>"),
    # Runs of short start tags and of end tags, which the parse takes without a scan.
    "short_tag_runs": pieces("<r><a><b><ab><ab><ab><c/></ab></ab></ab></b><a><a><a></r>", "r"),
    "non_ascii": pieces("<\u00cdtem \u00fc=\"\u00e9\"/><n\ud800 a='\udc00'/>", "\u00cdtem", "\u00fc"),
}

# --- escaping: plain text to escape, and markup to decode ----------------------

REFERENCE_TOKENS = [
    "&", ";", "&#", "&#x", "&#X", "&amp;", "&lt;", "&gt;", "&quot;", "&apos;", "&AMP;",
    "&thetasym;", "&alpha;", "&Alpha;", "&darr;", "&dArr;", "&permil;", "&nbsp;", "&yuml;",
    "0x", "-", "+", "10FFFF", "1F600", "65", "\ud83d", "\ude00", "\u00e9", '"', "'", "<", ">",
]

ESCAPING_SEEDS = {
    "reserved": utf16("a<b&\"c'x>y"),
    "references": utf16("&amp;&AMP;&Amp;&lt;&gt;&quot;&apos;&#65;&#x41;&#X41;&#65abc;"),
    "astral": utf16("&#128512;&#x1F600;&#x110000;&#-1;&#99999999999;&# 7;"),
    "named": utf16("&thetasym;&alpha;&Alpha;&darr;&dArr;&permil;&yuml;&Yuml;"),
    "not_references": utf16("&#0;&#;&#x;&#zz;&bogus;&amp&abcdefghij;&\u00e9;&"),
    "surrogates": utf16("\ud800x\udc00\ud83d\ude00\t\n\u00e9"),
    "zero_inside": pieces("&lt;a", "&gt;b"),
}

# --- insertion: document text, then commands ----------------------------------


def command(op, name="", element=0, plain=True):
    """A command piece: the first unit says what to do (see InsertionTarget.cpp)."""
    codes = {"find": 0, "add": 1, "set": 2, "setint": 3}
    unit = codes[op] | (4 if plain else 0) | (element << 8)
    return chr(unit) + name


def integer(value):
    """A SetIntAttribute value piece: low unit, high unit (zero units excluded)."""
    low, high = struct.unpack("<HH", struct.pack("<i", value))
    assert low != 0 and high != 0, value
    return chr(low) + chr(high)


INSERTION_SEEDS = {
    "empty_add": pieces("", command("add", "x"), command("set", "k", 1), "v"),
    "add_after": pieces("<a/>", command("add", "b"), command("set", "k", 2), "v"),
    "set_child": pieces("<r><a/><b/></r>", command("find", "r"), command("set", "k", 2), "a<b&\"c'"),
    "replace": pieces('<x k="old"/>', command("find", "x"), command("set", "k", 1), "new"),
    "replace_single": pieces("<x k='old' j=u/>", command("find", "x"), command("set", "j", 1), "w",
                             command("set", "k", 1), ""),
    "setint": pieces('<x a="1" />', command("find", "x"), command("setint", "offset"), integer(-5),
                     command("setint", "offset"), integer(0x12345)),
    "report": pieces('<lone_end_tag tagname="b" offset="3"/>', command("add", "unended_start_tag"),
                     command("set", "tagname", 2), "x&y", command("setint", "offset"), integer(0x10003),
                     command("setint", "offset2"), integer(0x10007)),
    "refused": pieces("<a/>", command("set", "k", 1), "v", command("set", "k", 0), "v",
                      command("setint", "k"), integer(0x10001)),
    "valueless": pieces("<x k/>", command("find", "x"), command("set", "k", 1), "v"),
    "deep_edit": pieces("<r><a><b/></a><c><d/></c></r>", command("find", "r"), command("set", "k", 3), "v",
                        command("set", "m", 2), "w", command("set", "n", 5), "z"),
    "raw_names": pieces("<a/>", command("add", "b c>d", plain=False), command("set", "k=\"", 2, plain=False), "v"),
    "malformed": pieces("<r><a></r></b>", command("find", "r"), command("set", "k", 2), "v"),
    # Start tags that the attribute reader and the markup scan read apart.
    "stray_quote_slash": pieces('<a "q k=y/></a>', command("find", "a"), command("set", "n", 1), "v"),
    "value_is_tag_end": pieces("<a k=></a>", command("find", "a"), command("set", "k", 1), "v"),
    "slash_after_equals": pieces("<r><a k= /><z/></r>", command("find", "r"), command("set", "n", 2), "v",
                                 command("set", "k", 2), "w"),
    "quote_in_stray_quote": pieces("<r><a 'k=\"x' j>y\"></a><z/></r>", command("find", "r"), command("set", "j", 2), "v"),
    "odd_tag_names": pieces("<r><a?k=1></a?k=1><b=k/></r>", command("find", "r"), command("set", "k", 2), "v",
                            command("set", "n", 3), "w"),
}

# Pieces of the start tags that the two readers of a tag read apart.
INSERTION_TOKENS = ["= /", "=/", "y/>", '"q ', "'q ", "'k=\"x'", "?", "a?k=1"]

# --- record: the 1,932-byte fixed part, then the details ----------------------

SLOTS = [  # name, byte offset, width in units
    ("AddTime", 12, 32), ("MachineIP", 76, 32), ("MachineID", 140, 64), ("ExtraText1", 268, 64),
    ("MachineGroupID", 396, 64), ("UserId", 524, 64), ("UserGroupId", 652, 64), ("ExtraText2", 780, 576),
]
FIXED_SIZE = 1932


def record(details="", extra=7, grade=2, full=False, **texts):
    body = bytearray(FIXED_SIZE)
    struct.pack_into("<iii", body, 0, 0x4126, extra, grade)
    for name, offset, width in SLOTS:
        if full:
            text = chr(0x41 + offset % 26) * width  # every unit non-zero, no terminator
        else:
            text = texts.get(name, "")
        data = utf16(text)
        assert len(data) <= width * 2, name
        body[offset:offset + len(data)] = data
    return bytes(body) + utf16(details)


TYPICAL = dict(AddTime="2026-12-22 10:00:00", MachineIP="10.0.0.1", MachineID="PC-0042",
               ExtraText1="hardware change", MachineGroupID="G7", UserId="u.li", UserGroupId="UG1",
               ExtraText2="network adapter replaced")

RECORD_TOKENS = MARKUP_TOKENS + ["10.0.0.1", "255.255.255.255", ".", "0x", "'", "\\", "--"]

RECORD_SEEDS = {
    "typical": record('<Item ChangType="2" ChangProject="7"/>', **TYPICAL),
    "grade_one": record("<Item ChangType=\"-3\" ChangProject=\" 12x\"/>", grade=1, **TYPICAL),
    "full_slots": record("<Item ChangType='1'/>" + "x" * 2200, full=True),
    "long_details": record("<Item ChangType='4' ChangProject='9'>" + "<d>&amp;'\\</d>" * 300 + "</Item>", **TYPICAL),
    "sql_characters": record("<Item ChangType=\"1\" d=\"'; DROP TABLE SecLog011103; -- \\\\ \\\"\"/>",
                             **dict(TYPICAL, MachineID="O'Brien\\", UserId="\"; --")),
    "addresses": record("", **dict(TYPICAL, MachineIP="172.16.0.5")),
    "address_forms": record("<Item/>", **dict(TYPICAL, MachineIP="0x7f.1")),
    "address_non_ascii": record("<Item/>", **dict(TYPICAL, MachineIP="\uff11.0.0.1 \u00e9")),
    "no_details": record(),
    "short": record(**TYPICAL)[:700],
    "surrogates": record("<Item ChangType=\"&#x1F600;\" \ud800/>\udc00", **dict(TYPICAL, UserId="\ud800\udfff\ud800")),
}


def write_dict(target, tokens):
    path = os.path.join(HERE, "dict", target + ".dict")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="ascii") as out:
        out.write("# Tokens for the %s target, as UTF-16LE. Written by make_inputs.py.\n" % target)
        for token in tokens:
            shown = token.encode("unicode_escape").decode("ascii")
            value = "".join("\\x%02X" % byte for byte in utf16(token))
            out.write("# %s\n\"%s\"\n" % (shown, value))


def write_corpus(target, seeds):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(folder):
        if name not in seeds:
            os.remove(os.path.join(folder, name))
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)


def main():
    write_dict("parse", MARKUP_TOKENS + PATH_TOKENS + [ZERO_UNIT])
    write_dict("escaping", REFERENCE_TOKENS + [ZERO_UNIT])
    write_dict("insertion", MARKUP_TOKENS + INSERTION_TOKENS + [ZERO_UNIT] +
               [command(op)[0] for op in ("find", "add", "set", "setint")])
    write_dict("record", RECORD_TOKENS + [ZERO_UNIT])
    write_corpus("parse", PARSE_SEEDS)
    write_corpus("escaping", ESCAPING_SEEDS)
    write_corpus("insertion", INSERTION_SEEDS)
    write_corpus("record", RECORD_SEEDS)
    return 0


if __name__ == "__main__":
    sys.exit(main())
