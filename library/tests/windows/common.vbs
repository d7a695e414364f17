' Shared by every VBScript test: the runner (scripts/test-windows.sh) puts
' this in front of each test script. Wine's script host prints nothing when a
' script fails, so every script ends with Finish, and the runner requires its
' closing "N passed, N failed" line.
' (Wine's VBScript also crashes on ReDim of a variable declared as "Dim x()",
' and has no Execute: the case table is turned into plain calls by
' cases_to_vbs.py.)
Option Explicit
Dim passed, failed, shell, fso
passed = 0
failed = 0
Set shell = CreateObject("WScript.Shell")
Set fso = CreateObject("Scripting.FileSystemObject")

Sub Check(name, ok)
    If ok Then
        passed = passed + 1
    Else
        failed = failed + 1
        WScript.Echo "FAILED: " & name
    End If
End Sub

' A value as the case table writes it: I:5, S:text, A3:[I:1,I:2], E, N...
Function Show(v)
    Dim s, i
    Select Case VarType(v)
        Case 0: Show = "E"
        Case 1: Show = "N"
        Case 2: Show = "I:" & v
        Case 3: Show = "L:" & v
        Case 4: Show = "F:" & v
        Case 5: Show = "D:" & v
        Case 8: Show = "S:" & v
        Case 10: Show = "M"
        Case 11: If v Then Show = "B:True" Else Show = "B:False"
        Case Else
            If IsArray(v) Then
                s = ""
                For i = LBound(v) To UBound(v)
                    If i > LBound(v) Then s = s & ","
                    s = s & Show(v(i))
                Next
                Show = "A" & LBound(v) & ":[" & s & "]"
            Else
                Show = "?" & VarType(v)
            End If
    End Select
End Function

' One case of the table: its error number, result, arguments afterwards and
' the recorder's events (boxes by title, beeps), all as the table writes them.
Sub CheckCase(name, number, result, expectResult, args, expectArgs, expectEvents)
    Dim shown, line, i, got, parts
    If Left(expectResult, 6) = "error " Then
        Check name & " (error " & number & ")", number = CLng(Mid(expectResult, 7))
    Else
        Check name & " (error " & number & ")", number = 0
        Expect name & " result", result, expectResult
    End If
    If expectArgs <> "" Then
        got = ""
        For i = 0 To UBound(args)
            If i > 0 Then got = got & "; "
            got = got & Show(args(i))
        Next
        Check name & " arguments afterwards: " & got, got = expectArgs
    End If
    shown = ""
    For Each line In Split(Events(), "; ")
        If Left(line, 4) = "box|" Then
            If shown <> "" Then shown = shown & "; "
            parts = Split(line, "|") ' (Wine's VBScript cannot index a call's result)
            shown = shown & "box " & parts(1)
        ElseIf line = "beep" Then
            If shown <> "" Then shown = shown & "; "
            shown = shown & "beep"
        End If
    Next
    Check name & " events: " & shown, shown = expectEvents
End Sub

' Same kind and same value, shown as the case table writes them.
Sub Expect(name, actual, expected)
    Dim a
    a = Show(actual)
    If a = expected Then
        passed = passed + 1
    Else
        failed = failed + 1
        WScript.Echo "FAILED: " & name & ": got " & a & ", expected " & expected
    End If
End Sub

' The recorder's events since the last ClearEvents (test build of the DLL).
Function RecordPath()
    RecordPath = shell.ExpandEnvironmentStrings("%KESTRIX_RECORD%")
End Function

Sub ClearEvents()
    If fso.FileExists(RecordPath()) Then fso.DeleteFile RecordPath()
End Sub

Function Events()
    Dim f, text
    Events = ""
    If Not fso.FileExists(RecordPath()) Then Exit Function
    Set f = fso.OpenTextFile(RecordPath(), 1)
    If Not f.AtEndOfStream Then text = f.ReadAll Else text = ""
    f.Close
    If Right(text, 2) = vbCrLf Then text = Left(text, Len(text) - 2)
    Events = Replace(text, vbCrLf, "; ")
End Function

' An array with any lower bound (VBScript's own arrays start at 0):
' ArrayFrom(3, Array(5, 1, 4)) has the elements 3 to 5.
Function ArrayFrom(lower, items)
    ArrayFrom = CreateObject("KestrixTest.Arrays").Make(lower, items)
End Function

Sub Finish()
    WScript.Echo passed & " passed, " & failed & " failed"
End Sub
