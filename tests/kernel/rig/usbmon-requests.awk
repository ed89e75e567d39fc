# Reads usbmon's text records (/sys/kernel/debug/usb/usbmon/<bus>u) and prints one line per
# class request to an interface (SET_REPORT, GET_REPORT, ...), once it has completed:
#   SET_REPORT <wValue> <wIndex> <data hex> status <n>
#   GET_REPORT <wValue> <wIndex> len <wLength> status <n>
#   REQUEST <bmRequestType> <bRequest> <wValue> <wIndex> status <n>    (any other one)
# wValue's high byte is the report type (02 output, 03 feature), its low byte the report id.
# A submission fields: tag time S Co:bus:dev:ep s bmRequestType bRequest wValue wIndex wLength
# length [= data words...]; its completion: tag time C Co:... status length [...].
function data_after(first,    i, s) {
    s = ""
    for (i = first; i <= NF; i++)
        if ($i == "=") {
            for (i++; i <= NF; i++) s = s $i
            break
        }
    return s
}
$3 == "S" && $4 ~ /^C[io]:/ && $5 == "s" && ($6 == "21" || $6 == "a1") {
    if ($6 == "21" && $7 == "09")
        pending[$1] = "SET_REPORT " $8 " " $9 " " data_after(11)
    else if ($6 == "a1" && $7 == "01")
        pending[$1] = "GET_REPORT " $8 " " $9 " len " $10
    else
        pending[$1] = "REQUEST " $6 " " $7 " " $8 " " $9
    next
}
($3 == "C" || $3 == "E") && ($1 in pending) {
    print pending[$1] " status " $5
    delete pending[$1]
}
