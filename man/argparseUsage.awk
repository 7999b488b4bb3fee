# The usage of a Python command's help in the form help2man reads as the synopsis: "Usage:" first,
# lines argparse wrapped joined back, and each further form of the command on an "or:" line.
# Everything after the usage passes unchanged. Set prog to the command's name.
NR == 1 && sub(/^usage:/, "Usage:") { form = $0; inUsage = 1; next }
inUsage && /^ +[^ ]/ {
    line = $0
    sub(/^ +/, "", line)
    if (index(line, prog " ") == 1 || line == prog) {
        print form
        form = "  or: " line
    } else {
        form = form " " line
    }
    next
}
inUsage { print form; inUsage = 0 }
{ print }
END { if (inUsage) print form }
