// The member tables that hosts see for Mathematical, Binary and
// SearchAndSort: dispatch ids, declarations (parameter names and kinds,
// optional, by reference or by value), help strings exactly as published.
#include "kestrix/Dispatch.h"

#include <gtest/gtest.h>

using namespace kestrix;

namespace {
struct Row {
    DispId id;
    const char* declaration;
    const char* help;
};

// Looks up the class, requires exactly as many members as rows, then compares row k with
// members[k] in order, so the table order must follow the interface order. A wrong count fails
// before any row is compared. The ASSERTs leave only this helper, not the calling test.
void ExpectMembers(const char* cls, std::initializer_list<Row> rows) {
    const ClassInfo* c = FindClass(cls);
    ASSERT_NE(c, nullptr) << cls;
    // Only the members of c->iface are compared; the iid and alias are checked separately by the
    // Mathematical test.
    const auto& members = c->iface.members;
    ASSERT_EQ(members.size(), rows.size()) << cls;
    size_t i = 0;
    for (const Row& row : rows) {
        // The streamed declaration tells which row failed when the id or help differs.
        EXPECT_EQ(members[i].id, row.id) << cls << " " << row.declaration;
        // Declaration renders a member as one line: its kind, its name, its parameters with ByRef
        // or ByVal, brackets for an optional one, and its return type.
        EXPECT_EQ(Declaration(members[i]), row.declaration) << cls;
        EXPECT_EQ(members[i].help, row.help) << cls << " " << row.declaration;
        ++i;
    }
}
} // namespace

TEST(Members, Mathematical) {
    // The class is found here by its qualified name and in ExpectMembers by its short name; the
    // test expects both lookups to succeed.
    const ClassInfo* c = FindClass("Kestrix.Mathematical");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->iface.iid, IID__Mathematical);
    EXPECT_EQ(c->iface.aliasName, "Mathematical___v0");
    EXPECT_EQ(c->iface.aliasIid, IID_Mathematical___v0);
    // Pi's Get and Let share the id 0x40030009, so two rows may carry one id. The ids then rise
    // from 0x6003000a, and no member has 0x60030013 between Nand and CDecHex.
    ExpectMembers(
        "Mathematical",
        {
            {0x40030009, "Property Get Pi() As Double", ""},
            {0x40030009, "Property Let Pi(ByVal Value As Double)", ""},
            {0x6003000a, "Function RndInt(ByRef Lowest As Integer, ByRef Highest As Integer) As Integer",
             "Retuns a random inetger."},
            {0x6003000b, "Function IsPrime(ByRef Number As Long) As Boolean", "Checks if number is prime."},
            {0x6003000c, "Function PerfectSquare(ByRef Number As Double) As Boolean",
             "Checks if a given number is a perfect square."},
            {0x6003000d,
             "Sub MRandNums(ByRef Numbers() As Variant, ByRef NumItems As Integer, ByRef Min As Integer, "
             "ByRef Max As Integer)",
             "Returns multiple random numbers to a dynamic array."},
            {0x6003000e, "Function CBin(ByRef DecimalNumber As Long) As Long", "Converts an expression to binary."},
            {0x6003000f, "Function CDecBin(ByRef BinaryNumber As Long) As Long",
             "Converts a binary expression to a decimal."},
            {0x60030010,
             "Function IsBetween(ByRef Expression As Variant, ByRef Min As Variant, ByRef Max As Variant) "
             "As Boolean",
             "Checks if Expression is between Min and Max."},
            {0x60030011, "Function SimpSqr(ByRef Value As Long) As String",
             "Returns the simplified radical of a value, like 2*sqr(3), or sqr(value) if it can't be "
             "simplified."},
            {0x60030012, "Function Nand(ByRef Expression As Variant, ByRef Expression2 As Variant) As Boolean", ""},
            {0x60030014, "Function CDecHex(ByRef HexNumber As String) As Variant", ""},
        });
}

TEST(Members, Binary) {
    // The Binary ids 0x60030000 to 0x60030003 are followed by the SearchAndSort ids 0x60030004 to
    // 0x60030007.
    ExpectMembers(
        "Binary",
        {
            {0x60030000, "Function BinaryXOR(ByRef BinaryNumber As Variant, ByRef Mask As Variant) As Variant", ""},
            {0x60030001, "Function BinaryAND(ByRef BinaryNumber As Variant, ByRef Mask As Variant) As Variant", ""},
            {0x60030002, "Function BinaryOr(ByRef BinaryNumber As Variant, ByRef Mask As Variant) As Variant", ""},
            {0x60030003, "Function BinaryNand(ByRef BinaryNumber As Variant, ByRef Mask As Variant) As Variant", ""},
        });
}

TEST(Members, SearchAndSort) {
    // The brackets around Start mark FindItemIndex's only optional parameter.
    ExpectMembers("SearchAndSort",
                  {
                      {0x60030004,
                       "Function FindItemIndex(ByRef DataArray() As Variant, ByRef SearchItem As Variant, [ByRef Start "
                       "As Integer]) As Integer",
                       ""},
                      {0x60030005,
                       "Function BinarySearch(ByRef ArrayToSearch() As Variant, ByRef Find As Variant) As Integer", ""},
                      {0x60030006, "Function BubbleSort(ByRef ArrayToSort() As Variant) As Variant", ""},
                      {0x60030007, "Function InsertionSort(ByRef ArrayToSort() As Variant) As Variant", ""},
                  });
}
