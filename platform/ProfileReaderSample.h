// The settings file the profile reader tests read: the reader's rules for
// names, values, quotes and comments in one file (for the tests only).
#pragma once

inline constexpr char PROFILE_RULES_SAMPLE[] =
    "; a comment line\r\n"
    "[other]\n"
    "addr=wrong\n"
    "  [ SqlConn ]  \n"
    "ADDR =  10.1.2.3  \n"
    "addr=second\n"
    "user=\"quoted user\"\n"
    "path=c:\\a;d:\\b ; not a comment\n"
    "single='x'\n"
    "mismatched=\"x'\n"
    "inner=a\"b\"\n"
    "spaced=\"  inside  \"  \n"
    "empty=\n"
    "emptyquotes=\"\"\n"
    "tab\t=\tvalue\t\n"
    "my key = two words\n"
    "   ; indented comment=1\n"
    "noequals\n"
    "port=56789\n";
