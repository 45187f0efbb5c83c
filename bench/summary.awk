# The summary's reference: the same trials counted, grouped the same way (participant, condition,
# test and inducing side, test position, starting size), the same n, mean and sample SD per group
# and the same balanced PSE per participant and condition, as one awk program would do it.
# Prints CSV: participant,condition,test_side,inducing_side,test_position,start_size,n,mean,sd,pse
# (start_size "all" for the group over its starting sizes; pse only there). The order is the
# order of awk's arrays: compare sorted. The benchmark's files have no quoted cells.
BEGIN { FS = ","; RS = "\r\n" } # rows end in CRLF
FNR == 1 {
    for (k = 1; k <= NF; ++k)
        column[$k] = k
    p = column["participant"]; c = column["condition"]; t = column["test_side"]
    i = column["inducing_side"]; pos = column["test_position"]; s = column["start_size"]
    a = column["adjusted_size"]; f = column["first_change_ms"]; e = column["ended_by"]
    pr = column["practice"]
    next
}
$e != "next" || $f == "" || $pr == "1" || $a == "" { next }
{
    group = $p "," $c "," $t "," $i "," $pos
    key = group SUBSEP $s
    x = $a + 0
    if (!(key in n))
        starts[group] = starts[group] SUBSEP $s
    n[key]++; sum[key] += x; squares[key] += x * x
    all_n[group]++; all_sum[group] += x; all_squares[group] += x * x
}
function fixed2(x) {
    return sprintf("%.2f", x)
}
function sd(count, total, q) {
    return count > 1 ? fixed2(sqrt((q - total * total / count) / (count - 1))) : ""
}
END {
    for (key in n) {
        split(key, part, SUBSEP)
        printf "%s,%s,%d,%s,%s,\n", part[1], part[2], n[key], fixed2(sum[key] / n[key]), sd(n[key], sum[key], squares[key])
    }
    for (group in all_n) {
        m = split(starts[group], list, SUBSEP)
        means = 0
        for (k = 2; k <= m; ++k)
            means += sum[group SUBSEP list[k]] / n[group SUBSEP list[k]]
        printf "%s,all,%d,%s,%s,%s\n", group, all_n[group], fixed2(all_sum[group] / all_n[group]),
            sd(all_n[group], all_sum[group], all_squares[group]), fixed2(means / (m - 1))
    }
}
