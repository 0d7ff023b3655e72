# Sourced by the scripts that build from Debian's source packages; defines
#
#   ensure_source_index PACKAGE  makes apt-get source reach the machine's own
#                                Debian archive when the index lists no PACKAGE
#                                (adds the deb-src twins of its entries, as root)
#
# The caller defines say MESSAGE, its way of reporting.

# The deb-src twins of the machine's Debian archive entries for this release
# (deb822 .sources files and one-line .list files), so that apt-get source
# reaches the same archive and nothing else.
derived_deb_src() {
  local codename file
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    case $file in
      *.sources) awk -v codename="$codename" '
          function flush(  n, i, s, kept) {
            if (types ~ /(^| )deb( |$)/ && enabled != "no" && uris != "") {
              n = split(suites, s, " "); kept = ""
              for (i = 1; i <= n; i++)
                if (s[i] ~ ("^" codename "(-updates|-security)?$")) kept = kept " " s[i]
              if (kept != "") {
                printf "Types: deb-src\nURIs: %s\nSuites:%s\nComponents: %s\n", uris, kept, comps
                if (signed != "") printf "Signed-By: %s\n", signed
                printf "\n"
              }
            }
            types = uris = suites = comps = signed = enabled = key = ""
          }
          /^[ \t]*#/ { next }
          /^[ \t]*$/ { flush(); next }
          /^[ \t]/ { if (key == "signed-by") signed = signed "\n" $0; next }
          { key = tolower($1); sub(/:$/, "", key); $1 = ""; sub(/^ /, "")
            if (key == "types") types = $0; else if (key == "uris") uris = $0
            else if (key == "suites") suites = $0; else if (key == "components") comps = $0
            else if (key == "signed-by") signed = $0; else if (key == "enabled") enabled = tolower($0) }
          END { flush() }' "$file" ;;
      *) awk -v codename="$codename" '
          $1 == "deb" {
            i = 2; opts = ""
            if ($2 ~ /^\[/) { while ($i !~ /\]$/) { opts = opts " " $i; i++ } opts = opts " " $i; i++ }
            if ($(i + 1) !~ ("^" codename "(-updates|-security)?$")) next
            comps = ""; for (j = i + 2; j <= NF; j++) comps = comps " " $j
            signed = ""
            if (match(opts, /signed-by=[^] ]+/)) signed = substr(opts, RSTART + 10, RLENGTH - 10)
            printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents:%s\n", $i, $(i + 1), comps
            if (signed != "") printf "Signed-By: %s\n", signed
            printf "\n"
          }' "$file" ;;
    esac
  done
}

readonly deb_src_file=/etc/apt/sources.list.d/quarvelin-deb-src.sources
source_index_ready=
ensure_source_index() {
  [ -n "$source_index_ready" ] && return 0
  if [ -z "$(apt-cache showsrc --only-source "$1" 2>/dev/null)" ]; then
    local entries
    entries=$(derived_deb_src)
    [ -n "$entries" ] || { say "no Debian archive entry in the apt sources to derive deb-src from"; exit 1; }
    [ "$(id -u)" -eq 0 ] || { say "run as root to add the deb-src entries"; exit 1; }
    say "adding $deb_src_file"
    printf '%s\n' "$entries" > "$deb_src_file"
    apt-get update -qq
  fi
  source_index_ready=1
}
