# A Tk window with one focused entry, for the X recording tests: prints "ready" once
# mapped and focused; each line on standard input then gets the entry's text back as
# one line of JSON (a string).
wm title . "Vexa Tk Probe"
wm geometry . 300x80+60+60
entry .e -width 30
pack .e -padx 10 -pady 10
proc quote {s} {
  set out "\""
  foreach c [split $s ""] {
    scan $c %c code
    if {$c eq "\"" || $c eq "\\"} { append out "\\$c" } elseif {$code < 32 || $code > 126} { append out [format "\\u%04x" $code] } else { append out $c }
  }
  return "$out\""
}
proc answer {} {
  if {[gets stdin line] < 0} { exit }
  puts [quote [.e get]]
  flush stdout
}
fconfigure stdin -blocking 0
fileevent stdin readable answer
update
focus -force .e
after 200 { puts ready; flush stdout }
after 60000 exit
