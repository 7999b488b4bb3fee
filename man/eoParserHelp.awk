# The help the library's parser writes, in the layout help2man reads: the line naming the program
# left out, each "###### group ######" line a heading of its own, and each option with its
# description (ended by a full stop) and default indented under it, as argparse lays them out.
NR == 1 && /^[^ ]+: *$/ { next }
/^#+ .* #+$/ {
    title = $0
    gsub(/^#+ +| +#+$/, "", title)
    print ""
    print title ":"
    next
}
/^(-|@)[^\t]*\t/ {
    split($0, parts, "\t")
    option = parts[1]
    sub(/:? *$/, "", option)
    description = substr($0, length(parts[1]) + 2)
    sub(/^[ \t]+/, "", description)
    if (description !~ /[.!?:]$/) description = description "."
    print "  " option
    print "                        " description
    next
}
/^ +[^ ]/ { sub(/^ +/, ""); print "                        " $0; next }
{ print }
