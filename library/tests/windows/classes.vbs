' Each class created by its ProgID and called by name, as a script on
' Windows uses it: by-reference write-back, errors through Err, arrays with
' any lower bound, message boxes and program starts (answered and recorded
' by the test build), and FileTypes writing the real registry.
Dim progIds, p, obj, x, a, e, t, ev, m, s
progIds = Array("Mathematical", "SearchAndSort", "FileTools", "Internet", "FileTypes", "Binary")
For Each p In progIds
    Set obj = Nothing
    On Error Resume Next
    Set obj = CreateObject("Kestrix." & p)
    Check "CreateObject Kestrix." & p & " (error " & Err.Number & ")", Err.Number = 0 And IsObject(obj)
    On Error GoTo 0
Next

' ---- Mathematical: the property, typed by-reference arguments, errors, boxes
Set m = CreateObject("Kestrix.Mathematical")
Expect "Pi starts as the double nearest pi", m.Pi, "D:3.14159265358979"
m.Pi = 3
Expect "Pi after Pi = 3", m.Pi, "D:3"
Expect "a second object has its own Pi", CreateObject("Kestrix.Mathematical").Pi, "D:3.14159265358979"
x = 255
Expect "CBin 255", m.CBin(x), "L:11111111"
Expect "CBin leaves its argument", x, "I:255"
x = "12"
Expect "IsPrime reads a text", m.IsPrime(x), "B:False"
Expect "an unchanged text argument keeps its kind", x, "S:12"
On Error Resume Next
x = m.SimpSqr(40000)
Expect "SimpSqr 40000: Err.Number", Err.Number, "L:6"
Expect "SimpSqr 40000: Err.Description", Err.Description, "S:Overflow"
Expect "SimpSqr 40000: Err.Source", Err.Source, "S:Kestrix"
Err.Clear
x = m.PerfectSquare(-4)
Expect "PerfectSquare -4", Err.Number & " " & Err.Description, "S:5 Invalid procedure call or argument"
Err.Clear
x = m.Nand(Null, Null)
Expect "Nand Null Null", Err.Number & " " & Err.Description, "S:94 Invalid use of Null"
Err.Clear
x = m.NoSuchMember(1)
Expect "an unknown member", Err.Number, "L:438"
Err.Clear
x = m.IsPrime(1, 2)
Expect "too many arguments", Err.Number, "L:450"
Err.Clear
x = m.IsPrime()
Expect "a required argument left out", Err.Number, "L:450"
Err.Clear
On Error GoTo 0
ClearEvents
x = 2000
Expect "CBin 2000 answers 0 after its box", m.CBin(x), "L:0"
Expect "CBin's box", Events(), "S:box|Conversion Error|Cannot binary convert numbers greater than 1023|information|ok"
ClearEvents
Expect "CDecHex 100", m.CDecHex("100"), "E"
Expect "CDecHex's box", Events(), "S:box|Hex to Decimal conversion error|Number entered is not a valid hex number.|stop|ok"
a = Array()
m.MRandNums a, 4, 1, 6
Expect "MRandNums: bounds", LBound(a) & ".." & UBound(a), "S:0..4"
t = True
For Each x In a
    If VarType(x) <> 2 Or x < 1 Or x > 6 Then t = False
Next
Check "MRandNums: Integers 1 to 6", t

' ---- SearchAndSort: arrays with odd lower bounds stay where they are
Set s = CreateObject("Kestrix.SearchAndSort")
a = ArrayFrom(-3, Array(5, "b", 1, "B", 2.5))
s.BubbleSort a
Expect "BubbleSort keeps the lower bound -3", a, "A-3:[I:1,D:2.5,I:5,S:B,S:b]"
a = ArrayFrom(7, Array(3, 1, 2))
s.InsertionSort a
Expect "InsertionSort from 7", a, "A7:[I:1,I:2,I:3]"
a = ArrayFrom(11, Array(9, 5, 7))
Expect "BinarySearch from 11", s.BinarySearch(a, 9), "I:13"
Expect "BinarySearch sorts the caller's array", a, "A11:[I:5,I:7,I:9]"
ClearEvents
Expect "FindItemIndex without a hit", s.FindItemIndex(a, 8), "I:-1"
Expect "FindItemIndex beeps", Events(), "S:beep"
Expect "FindItemIndex from Start", s.FindItemIndex(a, 9, 12), "I:13"
ClearEvents
Expect "FindItemIndex on no array", s.FindItemIndex(5, 5), "I:0"
Expect "its box", Events(), "S:box|Kestrix Library|Search must be performed on an array|stop|ok"
On Error Resume Next
x = s.FindItemIndex(a, 9, 14)
Expect "FindItemIndex past the end", Err.Number & " " & Err.Description, "S:9 Subscript out of range"
Err.Clear
On Error GoTo 0

' ---- FileTools: files of this machine
Set t = CreateObject("Kestrix.FileTools")
e = fso.GetSpecialFolder(2) & "\kestrix-lines.txt"
Set x = fso.CreateTextFile(e, True)
x.Write vbCrLf & vbCrLf & "abc" & vbCrLf & "de"
x.Close
Expect "LoadData drops leading empty lines", t.LoadData("kestrix-lines.txt", fso.GetSpecialFolder(2) & ""), "S:abc" & vbCrLf & "de"
Expect "NumLines", t.NumLines("kestrix-lines.txt", fso.GetSpecialFolder(2) & ""), "I:4"
Expect "NumChars", t.NumChars("kestrix-lines.txt", fso.GetSpecialFolder(2) & ""), "I:5"
Expect "Exist", t.Exist("kestrix-lines.txt", fso.GetSpecialFolder(2) & ""), "B:True"
Expect "Exist on a folder", t.Exist("system32", shell.ExpandEnvironmentStrings("%WINDIR%")), "B:False"
Expect "Exist with a full path", t.Exist(e), "B:False"
On Error Resume Next
x = t.LoadData("no-such-file.txt", fso.GetSpecialFolder(2) & "")
Expect "LoadData of a missing file", Err.Number & " " & Err.Description, "S:53 File not found"
Err.Clear
On Error GoTo 0
fso.DeleteFile e

' ---- Internet: the start is recorded, not run
Set t = CreateObject("Kestrix.Internet")
ClearEvents
Expect "Hyperlink", t.Hyperlink("http://example.com/a b?c=""d""&e"), "E"
Expect "Hyperlink's start: one argument, as given", Events(), _
    "S:start|C:\Program Files\Internet Explorer\IEXPLORE.EXE|maximized|http://example.com/a b?c=""d""&e"
ClearEvents
t.MailTo ""
Expect "MailTo with no address", Events(), "S:start|C:\Program Files\Internet Explorer\IEXPLORE.EXE|maximized|mailto:"

' ---- FileTypes: the real registry, read back by the script host
Set t = CreateObject("Kestrix.FileTypes")
e = ".kxtest"
ClearEvents
x = t.Register(e, "Kestrix.TestFile", "C:\icons\kx.ico,0", "text/x-kestrix", "", 1)
Expect "Register returns Empty", x, "E"
Expect "Register writes the shortened extension back", e, "S:kxtest"
Expect "the extension's type", shell.RegRead("HKCR\.kxtest\"), "S:Kestrix.TestFile"
Expect "Content Type", shell.RegRead("HKCR\.kxtest\Content Type"), "S:text/x-kestrix"
Expect "an empty InfoTip is stored as one blank", shell.RegRead("HKCR\.kxtest\InfoTip"), "S: "
Expect "the icon", shell.RegRead("HKCR\Kestrix.TestFile\DefaultIcon\"), "S:C:\icons\kx.ico,0"
Expect "OpenWith shows its box after the writes", Events(), _
    "S:box|Registry Editor|Action must be used via 'Register_FileType_Action'|stop|ok"
e = ""
x = t.Register_Action("Kestrix.TestFile", "open", "kx.exe ""%1""", , , e, "System")
Expect "the command", shell.RegRead("HKCR\Kestrix.TestFile\Shell\open\command\"), "S:kx.exe ""%1"""
Expect "DDE application given empty", shell.RegRead("HKCR\Kestrix.TestFile\Shell\open\ddeexec\application\"), "S: "
Expect "the caller's empty text became a blank", e, "S: "
Expect "DDE topic", shell.RegRead("HKCR\Kestrix.TestFile\Shell\open\ddeexec\topic\"), "S:System"
On Error Resume Next
x = shell.RegRead("HKCR\Kestrix.TestFile\Shell\open\ddeexec\")
Check "no DDE message when left out", Err.Number <> 0
Err.Clear
On Error GoTo 0

' ---- Binary
Set t = CreateObject("Kestrix.Binary")
x = 110
Expect "BinaryAND of a number and a text", t.BinaryAND(x, "11"), "S:010"
Expect "the number stays a number", x, "I:110"
Finish
