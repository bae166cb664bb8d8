/*
 * Tests an array object that keeps a row-major grid of floats in a memory-manager block, with a
 * root part that owns it. The tests mostly send it messages through the shared dispatcher, and
 * call ap4a_ functions directly in a few places. The ArrayObject fixture packs each message's
 * parameter record and turns object results into pointers. The array fixture supplies make,
 * make_filled, values, grid_of, watch and the live and created counters. ArrayFileBlock covers the
 * file block: two little-endian u32 dimensions followed by the floats' bits. Most refusal tests
 * also check that the cells, change notices and live counts are left exactly as they were.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "array/array.h"
#include "array/array_fixture.h"
#include "files/files_fixture.h"
#include "support/test_home.h"

namespace {

using namespace arraytest;

// Test fixture whose static helpers each build the parameter record one message expects and send
// it to the array. Helpers that yield an object convert the 32-bit result with ap_result_object;
// the others return the message's 1 or 0.
class ArrayObject : public ArrayTest {
 protected:
  // The array's head keeps its root part in the parent field. Casting it to AP2_OBJECT lets tests
  // read the root's class id, its outer owner and its dependents list.
  static AP2_OBJECT* root_of(const AP4_ARRAY* array) { return reinterpret_cast<AP2_OBJECT*>(array->head.parent); }

  // The create message goes to a class id rather than to an object. A null owner makes the root
  // part's outer point back at the array's own head, and refused dimensions give null.
  static AP4_ARRAY* allocate(AP_OBJECT* owner, uint32_t rows, uint32_t columns) {
    uint16_t class_id = AP4_CLASS_ID;
    AP4_ALLOCPARM parameter{owner, rows, columns};
    return ap_result_object<AP4_ARRAY>(send(AP_MSG_CREATE, &class_id, &parameter));
  }
  // A null window is the default; the duplicate is a separate array with its own data block and
  // its own root part.
  static AP4_ARRAY* duplicate(AP4_ARRAY* array, HWND window = nullptr) {
    AP_WINDOWPARM parameter{window, 0};
    return ap_result_object<AP4_ARRAY>(send(AP_MSG_DUPLICATE, array, &parameter));
  }
  // The target goes in as its head, so a non-array object can be passed and is refused with 0, as
  // is a target whose extent differs.
  static uint32_t copy(AP4_ARRAY* from, AP4_ARRAY* to, HWND window = nullptr) {
    AP_COPYPARM parameter{&to->head, window};
    return send(AP_MSG_COPY, from, &parameter);
  }
  // The value is written only on success: a refused cell or a null pointer returns 0 and leaves
  // the caller's float as it was.
  static uint32_t get(AP4_ARRAY* array, int32_t row, int32_t column, float* value) {
    AP4_GETELEMENTPARM parameter{{row, column}, value};
    return send(AP4_MSG_GET_ELEMENT, array, &parameter);
  }
  static uint32_t set(AP4_ARRAY* array, int32_t row, int32_t column, float value) {
    AP4_SETELEMENTPARM parameter{{row, column}, value};
    return send(AP4_MSG_SET_ELEMENT, array, &parameter);
  }
  // The range itself is the parameter; a start of (-1, -1) selects the whole array whatever the
  // end cell holds.
  static AP4_ARRAY* extract(AP4_ARRAY* array, AP4_RANGE range) {
    return ap_result_object<AP4_ARRAY>(send(AP4_MSG_EXTRACT_RANGE, array, &range));
  }
  // Copies the source range into the target with the range's top-left cell landing on at. The
  // source and the target may be the same array.
  static uint32_t copy_range(AP4_ARRAY* from, AP4_RANGE range, AP4_ARRAY* to, AP4_CELL at) {
    AP4_COPYRANGEPARM parameter{range, to, at};
    return send(AP4_MSG_COPY_RANGE_TO, from, &parameter);
  }
  // The array takes the block's values and not the handle itself, so the caller still owns the
  // block and frees it afterwards.
  static uint32_t set_data(AP4_ARRAY* array, uint32_t rows, uint32_t columns, GU3_HANDLE block) {
    AP4_SETDATAPARM parameter{rows, columns, block};
    return send(AP4_MSG_SET_DATA_IN, array, &parameter);
  }
  static uint32_t fill(AP4_ARRAY* array, AP4_RANGE range, float value) {
    AP4_FILLPARM parameter{range, value};
    return send(AP4_MSG_FILL_RANGE, array, &parameter);
  }
  // Makes a global block with one float-sized element per value and copies the values in; the
  // caller frees it with GU3_Free_MM.
  static GU3_HANDLE block_of(const std::vector<float>& floats) {
    GU3_HANDLE block = GU3_Allocate_MM(static_cast<uint32_t>(floats.size()), sizeof(float), GU3_KIND_GLOBAL);
    std::memcpy(GU3_GetPointer_MM(block, 0, nullptr, nullptr), floats.data(), floats.size() * sizeof(float));
    return block;
  }
};

// ---------------------------------------------------------------------------
// Life cycle

TEST_F(ArrayObject, RecordHasItsFixedLayout) {
  // These offsets pin the packed layout: rows at byte 6 after the head, columns 4 bytes later, and
  // the data handle at 14. That makes an 18-byte record, the figure MemorySize counts, and is why
  // fields are read through packed().
  EXPECT_EQ(offsetof(AP4_ARRAY, rows), 6u);
  EXPECT_EQ(offsetof(AP4_ARRAY, columns), 10u);
  EXPECT_EQ(offsetof(AP4_ARRAY, data), 14u);
  // Each range is two cells of two int32, so 16 bytes. The target handle follows it and the at
  // cell starts 4 bytes after that.
  EXPECT_EQ(offsetof(AP4_COPYRANGEPARM, target), 16u);
  EXPECT_EQ(offsetof(AP4_COPYRANGEPARM, at), 20u);
  EXPECT_EQ(offsetof(AP4_FILLPARM, value), 16u);
  EXPECT_EQ(offsetof(AP4_EXTENTPARM, extent), 16u);
}

// The 64 × 64 array is filled and deleted first, so its freed storage is likely to be reused. Each
// of three creation paths must still return all zeros rather than stale values.
TEST_F(ArrayObject, NewArraysAreZeroFilledEvenWhereADeletedArrayLay) {
  AP4_ARRAY* old = make_filled(64, 64);
  ASSERT_EQ(destroy(old), AP_DESTROYED);
  for (AP4_ARRAY* fresh : {make(64, 64), allocate(nullptr, 64, 64), make(3, 1000)}) {
    ASSERT_NE(fresh, nullptr);
    const std::vector<float> got = values(fresh);
    EXPECT_EQ(std::count(got.begin(), got.end(), 0.0f), static_cast<long>(got.size()));
  }
}

// The owner is a plain AP2 object, which array_class does not count, so live and created reach 2
// only from the two arrays. Element length 4 is the size of a float, and 2 × 3 gives 6 elements.
TEST_F(ArrayObject, AllocateMakesTheRecordAndARootPartOwnedAsAsked) {
  AP_OBJECT* owner = ap2_New_OBJ(AP2_CLASS_ID, nullptr);
  AP4_ARRAY* owned = allocate(owner, 2, 3);
  ASSERT_NE(owned, nullptr);
  EXPECT_EQ(owned->head.class_id, AP4_CLASS_ID);
  EXPECT_EQ(packed(owned->rows), 2u);
  EXPECT_EQ(packed(owned->columns), 3u);
  EXPECT_EQ(GU3_NumElements_MM(packed(owned->data)), 6u);
  EXPECT_EQ(GU3_LenElements_MM(packed(owned->data)), 4u);
  ASSERT_NE(root_of(owned), nullptr);
  EXPECT_EQ(root_of(owned)->head.class_id, AP2_CLASS_ID);
  EXPECT_EQ(packed(root_of(owned)->outer), owner);

  AP4_ARRAY* own = allocate(nullptr, 1, 1);
  EXPECT_EQ(packed(root_of(own)->outer), &own->head);
  EXPECT_EQ(array_class().live, 2);
  EXPECT_EQ(array_class().created, 2);
}

// With no block, both the data-address and the copy-out messages return 0 instead of a pointer or
// a handle.
TEST_F(ArrayObject, AnEmptyArrayHoldsNoDataBlock) {
  AP4_ARRAY* empty = make(0, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(packed(empty->data), nullptr);
  EXPECT_EQ(send(AP4_MSG_DATA_ADDRESS, empty), 0u);
  EXPECT_EQ(send(AP4_MSG_COPY_DATA_OUT, empty), 0u);
}

// Names a case for RefusedDimensions: rows and columns as unsigned values, where -1 arrives as
// 0xFFFFFFFF.
struct Dimensions {
  const char* name;
  uint32_t rows;
  uint32_t columns;
};

class RefusedDimensions : public ArrayObject, public testing::WithParamInterface<Dimensions> {};

// Nothing taken for a refused array stays: neither its cell nor a root part.
TEST_P(RefusedDimensions, MakeNoArray) {
  const Dimensions& d = GetParam();
  EXPECT_EQ(allocate(nullptr, d.rows, d.columns), nullptr);
  EXPECT_EQ(make(d.rows, d.columns), nullptr);
  EXPECT_EQ(array_class().live, 0);
  EXPECT_EQ(root_class().live, 0);
}

// TwoGigabytes asks for 0x20000000 floats of 4 bytes, which is 2^31 bytes. The negative cases are
// values that are negative when read as int32.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedDimensions,
    testing::Values(Dimensions{"RowsWithoutColumns", 5, 0}, Dimensions{"ColumnsWithoutRows", 0, 5},
                    Dimensions{"NegativeRows", static_cast<uint32_t>(-1), 3},
                    Dimensions{"NegativeColumns", 3, static_cast<uint32_t>(-2)},
                    // 65536 × 65536 floats would wrap to no elements in 32 bits, and
                    // 65537 × 65536 to a block of 65536.
                    Dimensions{"ElementCountWrapsToZero", 65536, 65536},
                    Dimensions{"ElementCountWrapsToSmall", 65537, 65536},
                    Dimensions{"TwoGigabytes", 1, 0x20000000}),
    [](const testing::TestParamInfo<Dimensions>& info) { return std::string(info.param.name); });

// HeapCap limits the heap while it lives, so the data block for kUnobtainableFloats cannot be had.
// The record and the root part already taken must then be released, which leaves both live counts
// at zero.
TEST_F(ArrayObject, AnArrayWhoseDataCannotBeHadGivesBackItsCellAndRootPart) {
  HeapCap cap;
  EXPECT_EQ(make(1, HeapCap::kUnobtainableFloats), nullptr);
  EXPECT_EQ(array_class().live, 0);
  EXPECT_EQ(root_class().live, 0);
}

// The handle is kept before deletion so the test can show the freed block reports no elements.
TEST_F(ArrayObject, DeleteFreesTheDataTheRootPartAndTheCell) {
  AP4_ARRAY* array = make(2, 2);
  GU3_HANDLE data = array->data;
  EXPECT_EQ(destroy(array), AP_DESTROYED);
  EXPECT_EQ(GU3_NumElements_MM(data), 0u);
  EXPECT_EQ(array_class().live, 0);
  EXPECT_EQ(root_class().live, 0);
  EXPECT_EQ(make(1, 1), array);  // the cell is free again
}

// A dependent of kind Cant Destroy makes deletion fail for any other caller and leaves the values
// in place. The holding window itself may still delete the array.
TEST_F(ArrayObject, DeleteRefusedByTheRootPartKeepsTheArray) {
  // Windows that no longer exist hear no notices, so bare handles do here.
  const HWND holder = reinterpret_cast<HWND>(0x1111);
  const HWND caller = reinterpret_cast<HWND>(0x2222);
  AP4_ARRAY* array = make_filled(2, 2);
  AP_DEPENDENTWINDOWPARM hold{holder, AP2_KIND_CANT_DESTROY};
  ASSERT_EQ(send(AP_MSG_ADD_DEPENDENT_WINDOW, array, &hold), 1u);
  EXPECT_EQ(destroy(array, caller), AP_DESTROY_REFUSED);
  EXPECT_EQ(grid_of(array), filled_grid(2, 2));
  EXPECT_EQ(array_class().live, 1);
  EXPECT_EQ(destroy(array, holder), AP_DESTROYED);
  EXPECT_EQ(array_class().live, 0);
}

// Delete checks the class id first, so an AP2 object passed as an array, or null, gives 0. The
// other object survives, which keeps root_class().live at 1.
TEST_F(ArrayObject, DeleteRefusesWhatIsNotAnArray) {
  AP_OBJECT* other = ap2_New_OBJ(AP2_CLASS_ID, nullptr);
  EXPECT_EQ(ap4a_Delete(reinterpret_cast<AP4_ARRAY*>(other), nullptr), 0u);
  EXPECT_EQ(ap4a_Delete(nullptr, nullptr), 0u);
  EXPECT_EQ(root_class().live, 1);
}

// The original is marked saved before duplicating, to show the change state carries over to the
// twin. Writing a cell of the twin afterwards must leave the original's grid alone, which proves
// the data blocks are separate.
TEST_F(ArrayObject, DuplicateIsAnEqualArrayOfItsOwn) {
  AP4_ARRAY* original = make_filled(3, 4);
  AP_WORDPARM saved{static_cast<uint16_t>(AP2_SAVED)};
  send(AP_MSG_SET_CHANGE_STATE, original, &saved);
  AP4_ARRAY* twin = duplicate(original);
  ASSERT_NE(twin, nullptr);
  EXPECT_NE(twin, original);
  EXPECT_NE(packed(twin->data), packed(original->data));
  EXPECT_EQ(grid_of(twin), filled_grid(3, 4));
  EXPECT_EQ(packed(root_of(twin)->outer), &twin->head);
  EXPECT_EQ(send(AP_MSG_GET_CHANGE_STATE, twin), static_cast<uint32_t>(AP2_SAVED));
  ASSERT_EQ(set(twin, 0, 0, -1.0f), 1u);
  EXPECT_EQ(grid_of(original), filled_grid(3, 4));

  // Duplicating a 0 × 0 array gives another empty array with no block rather than null.
  AP4_ARRAY* empty_twin = duplicate(make(0, 0));
  ASSERT_NE(empty_twin, nullptr);
  EXPECT_EQ(packed(empty_twin->rows), 0u);
  EXPECT_EQ(packed(empty_twin->data), nullptr);
}

// The first change under a "Cant Change" window hands the other dependents a
// duplicate made through the array's own message 6; the window keeps the
// array that changes.
TEST_F(ArrayObject, AChangeUnderACantChangeWindowLeavesTheOldValuesInACopy) {
  // The dependent window holds kind Cant Change; counter.copy receives the duplicate handed to the
  // other dependents, and it must hold the values from before the set.
  AP4_ARRAY* array = make_filled(2, 3);
  AP_DEPENDENTWINDOWPARM keep{reinterpret_cast<HWND>(0x3333), AP2_KIND_CANT_CHANGE};
  ASSERT_EQ(send(AP_MSG_ADD_DEPENDENT_WINDOW, array, &keep), 1u);
  NoticeCounter counter;
  watch(array, counter);
  ASSERT_EQ(set(array, 1, 2, 0.5f), 1u);
  ASSERT_NE(counter.copy, nullptr);
  ASSERT_EQ(counter.copy->class_id, AP4_CLASS_ID);
  EXPECT_EQ(grid_of(reinterpret_cast<AP4_ARRAY*>(counter.copy)), filled_grid(2, 3));
  Grid changed = filled_grid(2, 3);
  changed[1][2] = 0.5f;
  EXPECT_EQ(grid_of(array), changed);
}

// A 3 × 2 target holds the same six floats as the 2 × 3 source but a different shape, so the copy
// is refused. No notice is sent and the zeros stay.
TEST_F(ArrayObject, CopyNeedsTheSameExtentAndLeavesAnotherTargetAlone) {
  AP4_ARRAY* source = make_filled(2, 3);
  AP4_ARRAY* transposed = make(3, 2);
  NoticeCounter counter;
  watch(transposed, counter);
  EXPECT_EQ(copy(source, transposed), 0u);
  EXPECT_EQ(grid_of(transposed), Grid(3, std::vector<float>(2, 0.0f)));
  EXPECT_EQ(counter.changes, 0);
  AP_COPYPARM to_other{ap2_New_OBJ(AP2_CLASS_ID, nullptr), nullptr};
  EXPECT_EQ(send(AP_MSG_COPY, source, &to_other), 0u);
}

// The source is freshly made, so its UNCHANGED state is what the target takes. The window passed
// with the copy becomes a second dependent of the target, next to the counter.
TEST_F(ArrayObject, CopyMovesTheValuesAndTheChangeStateIntoTheTarget) {
  AP4_ARRAY* source = make_filled(2, 3);
  AP4_ARRAY* target = make(2, 3);
  NoticeCounter counter;
  watch(target, counter);
  const HWND window = reinterpret_cast<HWND>(0x4444);
  EXPECT_EQ(copy(source, target, window), 1u);
  EXPECT_EQ(grid_of(target), filled_grid(2, 3));
  EXPECT_EQ(counter.changes, 1);
  EXPECT_EQ(send(AP_MSG_GET_CHANGE_STATE, target), static_cast<uint32_t>(AP2_UNCHANGED));
  EXPECT_EQ(packed(root_of(target)->dependents->count), 2u);  // the counter and the window
}

// One MemorySize case: the grid's shape and how many notice counters to attach as dependents.
struct SizeCase {
  const char* name;
  uint32_t rows;
  uint32_t columns;
  uint32_t dependents;
};

class MemorySize : public ArrayObject, public testing::WithParamInterface<SizeCase> {};

// Root part (46 bytes and 18 a dependent), the floats and the 18-byte record.
TEST_P(MemorySize, CountsTheRootPartTheDataAndTheRecord) {
  const SizeCase& c = GetParam();
  AP4_ARRAY* array = make(c.rows, c.columns);
  std::vector<NoticeCounter> counters(c.dependents);
  for (NoticeCounter& counter : counters) watch(array, counter);
  // Worked: ThreeByFive gives 46 + 0 + 60 + 18 = 124, and WithTwoDependents gives 46 + 36 + 28 +
  // 18 = 128.
  EXPECT_EQ(send(AP_MSG_SIZE, array), 46 + 18 * c.dependents + 4 * c.rows * c.columns + 18);
}

INSTANTIATE_TEST_SUITE_P(Cases, MemorySize,
                         testing::Values(SizeCase{"Empty", 0, 0, 0}, SizeCase{"ThreeByFive", 3, 5, 0},
                                         SizeCase{"WithTwoDependents", 1, 7, 2}),
                         [](const testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

// The stored size is an 8-byte header plus 4 bytes per float. So 1 × 20000 gives 80008, 3 × 4
// gives 56, and an empty array gives 8.
TEST_F(ArrayObject, StoredSizeIsTheFileBlocksLength) {
  EXPECT_EQ(send(AP4_MSG_STORED_SIZE, make(1, 20000)), 80008u);
  EXPECT_EQ(send(AP4_MSG_STORED_SIZE, make(3, 4)), 8u + 12 * 4);
  EXPECT_EQ(send(AP4_MSG_STORED_SIZE, make(0, 0)), 8u);
}

TEST_F(ArrayObject, ClassNameIsAP4Array) {
  AP4_ARRAY* array = make(1, 1);
  // The buffer is pre-filled with 'x', so EXPECT_STREQ only passes if the name was written
  // together with its terminating zero.
  char name[16];
  std::memset(name, 'x', sizeof name);
  EXPECT_EQ(send(AP_MSG_CLASS_NAME, array, name), 1u);
  EXPECT_STREQ(name, "AP4_ARRAY");
  EXPECT_EQ(send(AP_MSG_CLASS_NAME, array, nullptr), 0u);
}

TEST_F(ArrayObject, DimensionsAndDataAddress) {
  AP4_ARRAY* array = make_filled(3, 4);
  uint32_t rows = 0;
  uint32_t columns = 0;
  // Both out pointers are filled; the next call shows that a null rows pointer is allowed and
  // columns is still written.
  AP4_DIMSPARM both{&rows, &columns};
  EXPECT_EQ(send(AP4_MSG_GET_DIMS, array, &both), 1u);
  EXPECT_EQ(rows, 3u);
  EXPECT_EQ(columns, 4u);
  AP4_DIMSPARM columns_only{nullptr, &columns};
  columns = 0;
  EXPECT_EQ(send(AP4_MSG_GET_DIMS, array, &columns_only), 1u);
  EXPECT_EQ(columns, 4u);
  // The data address points at element 0 of the block. In a 4-column array, cell (1, 2) is at
  // index 1 × 4 + 2 = 6.
  auto* data = ap_result_object<float>(send(AP4_MSG_DATA_ADDRESS, array));
  EXPECT_EQ(data, GU3_GetPointer_MM(packed(array->data), 0, nullptr, nullptr));
  EXPECT_EQ(data[1 * 4 + 2], cell_value(1, 2));
}

// ---------------------------------------------------------------------------
// Elements

TEST_F(ArrayObject, GetElementReadsRowMajorCells) {
  // Every cell is checked against cell_value, so the whole row-major order is covered rather than
  // a single sample.
  AP4_ARRAY* array = make_filled(3, 4);
  for (int32_t r = 0; r < 3; ++r) {
    for (int32_t c = 0; c < 4; ++c) {
      float value = 0.0f;
      EXPECT_EQ(get(array, r, c, &value), 1u);
      EXPECT_EQ(value, cell_value(r, c)) << r << ", " << c;
    }
  }
  EXPECT_EQ(get(array, 0, 0, nullptr), 0u);
}

class OutsideCell : public ArrayObject, public testing::WithParamInterface<AP4_CELL> {};

// The float is primed with 42 and a notice counter is attached, so the test can show that a
// refused get writes nothing and a refused set neither changes the grid nor notifies.
TEST_P(OutsideCell, IsNeitherReadNorWritten) {
  AP4_ARRAY* array = make_filled(3, 4);
  NoticeCounter counter;
  watch(array, counter);
  const AP4_CELL cell = GetParam();
  float value = 42.0f;
  EXPECT_EQ(get(array, cell.row, cell.column, &value), 0u);
  EXPECT_EQ(value, 42.0f);
  EXPECT_EQ(set(array, cell.row, cell.column, 7.0f), 0u);
  EXPECT_EQ(grid_of(array), filled_grid(3, 4));
  EXPECT_EQ(counter.changes, 0);
}

// (-1, -1) is refused too, though it stands for the whole array in a range.
INSTANTIATE_TEST_SUITE_P(Cells, OutsideCell,
                         testing::Values(AP4_CELL{3, 0}, AP4_CELL{0, 4}, AP4_CELL{-1, 0}, AP4_CELL{0, -1},
                                         AP4_CELL{-1, -1}, AP4_CELL{INT32_MAX, INT32_MAX}));

TEST_F(ArrayObject, SetElementStoresTheValueInOneChange) {
  AP4_ARRAY* array = make_filled(3, 4);
  NoticeCounter counter;
  watch(array, counter);
  // The value stored is the library's NaN. Comparison uses memcmp because NaN never compares equal
  // to itself under ==.
  const float missing = AP1_GetNaNSG_MATH();
  EXPECT_EQ(set(array, 2, 1, missing), 1u);
  EXPECT_EQ(counter.changes, 1);
  std::vector<float> expected = values(make_filled(3, 4));
  expected[2 * 4 + 1] = missing;
  const std::vector<float> got = values(array);
  EXPECT_EQ(std::memcmp(got.data(), expected.data(), got.size() * sizeof(float)), 0);
}

// ---------------------------------------------------------------------------
// Ranges

TEST_F(ArrayObject, ExtentOfARangeLeavesTheCallersCells) {
  // Ranges are inclusive: (1, 1) to (2, 3) spans 2 rows and 3 columns. A start of (-1, -1) gives
  // the full 3 × 4 and leaves the caller's range untouched. An end row of 3 in a 3-row array
  // returns 0 and sets the extent to (-1, -1).
  AP4_ARRAY* array = make(3, 4);
  AP4_CELL extent{};
  AP4_EXTENTPARM part{{{1, 1}, {2, 3}}, &extent};
  EXPECT_EQ(send(AP4_MSG_GET_EXTENT, array, &part), 1u);
  EXPECT_EQ(extent.row, 2);
  EXPECT_EQ(extent.column, 3);
  AP4_EXTENTPARM whole{{{-1, -1}, {9, 9}}, &extent};
  EXPECT_EQ(send(AP4_MSG_GET_EXTENT, array, &whole), 1u);
  EXPECT_EQ(extent.row, 3);
  EXPECT_EQ(extent.column, 4);
  EXPECT_EQ(packed(whole.range.start.row), -1);
  EXPECT_EQ(packed(whole.range.end.row), 9);
  AP4_EXTENTPARM outside{{{0, 0}, {3, 0}}, &extent};
  EXPECT_EQ(send(AP4_MSG_GET_EXTENT, array, &outside), 0u);
  EXPECT_EQ(extent.row, -1);
  EXPECT_EQ(extent.column, -1);
}

TEST_F(ArrayObject, ExtractOfTheWholeExtentCopiesTheArray) {
  AP4_ARRAY* array = make_filled(3, 4);
  // The end cell (0, 0) is ignored because the start (-1, -1) already selects everything.
  AP4_ARRAY* whole = extract(array, AP4_RANGE{{-1, -1}, {0, 0}});
  ASSERT_NE(whole, nullptr);
  EXPECT_NE(whole, array);
  EXPECT_EQ(grid_of(whole), filled_grid(3, 4));
}

TEST_F(ArrayObject, ExtractCopiesTheRangesCellsIntoANewArray) {
  AP4_ARRAY* array = make_filled(3, 4);
  AP4_ARRAY* part = extract(array, AP4_RANGE{{1, 1}, {2, 3}});
  ASSERT_NE(part, nullptr);
  Grid expected(2, std::vector<float>(3));
  for (uint32_t r = 0; r < 2; ++r)
    for (uint32_t c = 0; c < 3; ++c) expected[r][c] = cell_value(1 + r, 1 + c);
  EXPECT_EQ(grid_of(part), expected);
  // Rows 0 to 3 run past the 3-row array, so extraction is refused. A live count of 2, the
  // original and part, shows the refused call left no array behind.
  EXPECT_EQ(extract(array, AP4_RANGE{{0, 0}, {3, 3}}), nullptr);
  EXPECT_EQ(array_class().live, 2);
}

TEST_F(ArrayObject, CopyRangeToPlacesTheCellsAtTheTargetCell) {
  AP4_ARRAY* source = make_filled(3, 4);
  AP4_ARRAY* target = make(4, 5);
  NoticeCounter source_counter;
  NoticeCounter target_counter;
  watch(source, source_counter);
  watch(target, target_counter);
  // The 2 × 2 range from (0, 1) to (1, 2) lands on rows 2–3 and columns 3–4, exactly the
  // bottom-right corner of the 4 × 5 target. Only the target's counter hears a change.
  EXPECT_EQ(copy_range(source, AP4_RANGE{{0, 1}, {1, 2}}, target, AP4_CELL{2, 3}), 1u);
  Grid expected(4, std::vector<float>(5, 0.0f));
  for (uint32_t r = 0; r < 2; ++r)
    for (uint32_t c = 0; c < 2; ++c) expected[2 + r][3 + c] = cell_value(r, 1 + c);
  EXPECT_EQ(grid_of(target), expected);
  EXPECT_EQ(target_counter.changes, 1);
  EXPECT_EQ(source_counter.changes, 0);
}

TEST_F(ArrayObject, CopyRangeFromTakesTheSourcesRangeIntoTheReceiver) {
  AP4_ARRAY* source = make_filled(3, 4);
  AP4_ARRAY* target = make(4, 5);
  // The receiver comes first here, then its cell, then the source and its range. At (3, 4) a 2 × 2
  // range would need row 4 and column 5, so the second call is refused and the grid is unchanged.
  EXPECT_EQ(ap4a_CopyRangeFrom(target, ap4a_MakeCell(2, 3), source, AP4_RANGE{{0, 1}, {1, 2}}), 1);
  Grid expected(4, std::vector<float>(5, 0.0f));
  for (uint32_t r = 0; r < 2; ++r)
    for (uint32_t c = 0; c < 2; ++c) expected[2 + r][3 + c] = cell_value(r, 1 + c);
  EXPECT_EQ(grid_of(target), expected);
  EXPECT_EQ(ap4a_CopyRangeFrom(target, ap4a_MakeCell(3, 4), source, AP4_RANGE{{0, 0}, {1, 1}}), 0);
  EXPECT_EQ(grid_of(target), expected);
}

TEST_F(ArrayObject, SetElementsTakesTheCellAsRowAndColumn) {
  AP4_ARRAY* array = make(2, 3);
  const AP4_CELL cell = ap4a_MakeCell(1, 2);
  EXPECT_EQ(cell.row, 1);
  EXPECT_EQ(cell.column, 2);
  // Row 2 does not exist in a 2-row array, hence the later 0.
  EXPECT_EQ(ap4a_SetElements(array, 1, 2, 7.5f), 1);
  EXPECT_EQ(grid_of(array), (Grid{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 7.5f}}));
  EXPECT_EQ(ap4a_SetElements(array, 2, 0, 1.0f), 0);
}

class TargetCell : public ArrayObject, public testing::WithParamInterface<AP4_CELL> {};

// A 2 × 2 range does not fit into a 4 × 5 target at these cells.
TEST_P(TargetCell, ThatTheRangeDoesNotFitIsRefused) {
  AP4_ARRAY* source = make_filled(3, 4);
  AP4_ARRAY* target = make(4, 5);
  NoticeCounter counter;
  watch(target, counter);
  EXPECT_EQ(copy_range(source, AP4_RANGE{{0, 0}, {1, 1}}, target, GetParam()), 0u);
  EXPECT_EQ(grid_of(target), Grid(4, std::vector<float>(5, 0.0f)));
  EXPECT_EQ(counter.changes, 0);
}

// (-1, -1) does not mean the whole array for a target cell. (3, 0) would need rows 3–4 and (0, 4)
// columns 4–5. The INT32_MAX cells overflow int32 if the range's extent is added to them.
INSTANTIATE_TEST_SUITE_P(Cells, TargetCell,
                         testing::Values(AP4_CELL{-1, -1}, AP4_CELL{3, 0}, AP4_CELL{0, 4}, AP4_CELL{-2, 0},
                                         AP4_CELL{INT32_MAX, 0}, AP4_CELL{0, INT32_MAX}));

// One overlapping case: the source range and the cell it is copied to, both within the same 4 × 4
// array.
struct OverlapCase {
  const char* name;
  AP4_RANGE range;
  AP4_CELL at;
};

class CopyWithinOneArray : public ArrayObject, public testing::WithParamInterface<OverlapCase> {};

TEST_P(CopyWithinOneArray, MovesOverlappingCellsAsFromASnapshot) {
  const OverlapCase& c = GetParam();
  AP4_ARRAY* array = make_filled(4, 4);
  const Grid before = filled_grid(4, 4);
  // Expected cells are read from the untouched before grid, so the result must match a copy taken
  // from a snapshot. In DownRight the target rows start inside the source rows, so a plain forward
  // copy would reread cells it had already overwritten.
  Grid expected = before;
  for (int32_t r = c.range.start.row; r <= c.range.end.row; ++r)
    for (int32_t col = c.range.start.column; col <= c.range.end.column; ++col)
      expected[c.at.row + r - c.range.start.row][c.at.column + col - c.range.start.column] = before[r][col];
  EXPECT_EQ(copy_range(array, c.range, array, c.at), 1u);
  EXPECT_EQ(grid_of(array), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, CopyWithinOneArray,
                         testing::Values(OverlapCase{"DownRight", {{0, 0}, {2, 2}}, {1, 1}},
                                         OverlapCase{"UpLeft", {{1, 1}, {3, 3}}, {0, 0}},
                                         OverlapCase{"DownLeft", {{0, 1}, {2, 3}}, {1, 0}},
                                         OverlapCase{"OneRowRight", {{2, 0}, {2, 2}}, {2, 1}}),
                         [](const testing::TestParamInfo<OverlapCase>& info) { return std::string(info.param.name); });

TEST_F(ArrayObject, CopyDataOutGivesABlockOfItsOwn) {
  AP4_ARRAY* array = make_filled(2, 3);
  // The result is a fresh handle of 6 four-byte elements. Writing into it must not reach the
  // array, and the caller frees it.
  GU3_HANDLE block = ap_result_object<GU3_DESCRIPTOR>(send(AP4_MSG_COPY_DATA_OUT, array));
  ASSERT_NE(block, nullptr);
  EXPECT_NE(block, packed(array->data));
  EXPECT_EQ(GU3_NumElements_MM(block), 6u);
  EXPECT_EQ(GU3_LenElements_MM(block), 4u);
  auto* floats = static_cast<float*>(GU3_GetPointer_MM(block, 0, nullptr, nullptr));
  EXPECT_EQ(std::vector<float>(floats, floats + 6), values(array));
  floats[0] = -5.0f;
  EXPECT_EQ(grid_of(array), filled_grid(2, 3));
  GU3_Free_MM(block);
}

TEST_F(ArrayObject, SetDataInTakesDimensionsAndValuesFromTheBlock) {
  AP4_ARRAY* array = make_filled(2, 2);
  NoticeCounter counter;
  watch(array, counter);
  GU3_HANDLE block = block_of({1, 2, 3, 4, 5, 6});
  // The 2 × 2 array is reshaped to 3 × 2 and takes all six values row-major, with one notice.
  EXPECT_EQ(set_data(array, 3, 2, block), 1u);
  EXPECT_EQ(grid_of(array), (Grid{{1, 2}, {3, 4}, {5, 6}}));
  EXPECT_NE(packed(array->data), block);
  EXPECT_EQ(counter.changes, 1);
  GU3_Free_MM(block);
}

// Reshaping an array from its own block reads the block before it goes.
TEST_F(ArrayObject, SetDataInFromTheArraysOwnBlock) {
  AP4_ARRAY* array = make_filled(2, 3);
  const std::vector<float> before = values(array);
  // 2 × 3 and 3 × 2 both need six floats, so the same bytes are kept under new dimensions.
  EXPECT_EQ(set_data(array, 3, 2, packed(array->data)), 1u);
  EXPECT_EQ(packed(array->rows), 3u);
  EXPECT_EQ(values(array), before);
}

TEST_F(ArrayObject, SetDataInRefusesABlockSmallerThanTheDimensions) {
  AP4_ARRAY* array = make_filled(2, 2);
  NoticeCounter counter;
  watch(array, counter);
  GU3_HANDLE block = block_of({1, 2, 3, 4, 5});
  // Refused in turn: 5 floats for 6 cells, a null block, rows of 0 with 3 columns, and rows of -1.
  EXPECT_EQ(set_data(array, 2, 3, block), 0u);
  EXPECT_EQ(set_data(array, 2, 3, nullptr), 0u);
  EXPECT_EQ(set_data(array, 0, 3, block), 0u);
  EXPECT_EQ(set_data(array, static_cast<uint32_t>(-1), 1, block), 0u);
  // Bytes count, not elements: five 2-byte elements hold two and a half floats.
  GU3_HANDLE halves = GU3_Allocate_MM(5, 2, GU3_KIND_GLOBAL);
  EXPECT_EQ(set_data(array, 1, 3, halves), 0u);
  EXPECT_EQ(grid_of(array), filled_grid(2, 2));
  EXPECT_EQ(counter.changes, 0);
  GU3_Free_MM(block);
  GU3_Free_MM(halves);
}

TEST_F(ArrayObject, SetDataInOfNoElementsEmptiesTheArray) {
  AP4_ARRAY* array = make_filled(2, 2);
  // 0 × 0 with a null block is accepted and releases the data, leaving the array empty.
  EXPECT_EQ(set_data(array, 0, 0, nullptr), 1u);
  EXPECT_EQ(packed(array->rows), 0u);
  EXPECT_EQ(packed(array->columns), 0u);
  EXPECT_EQ(packed(array->data), nullptr);
}

TEST_F(ArrayObject, SetDataInKeepsTheOldBlockWhenTheNewCannotBeHad) {
  AP4_ARRAY* array = make_filled(2, 2);
  GU3_HANDLE old = array->data;
  // The large source block is taken before the cap, so inside the cap only the array's own new
  // block fails. The old handle must survive.
  GU3_HANDLE large = GU3_Allocate_MM(HeapCap::kUnobtainableFloats, sizeof(float), GU3_KIND_GLOBAL);
  ASSERT_NE(large, nullptr);
  {
    HeapCap cap;
    EXPECT_EQ(set_data(array, 1, HeapCap::kUnobtainableFloats, large), 0u);
  }
  EXPECT_EQ(packed(array->data), old);
  EXPECT_EQ(grid_of(array), filled_grid(2, 2));
  GU3_Free_MM(large);
}

// ---------------------------------------------------------------------------
// Inserting and deleting rows and columns

enum class Span { InsertRows, DeleteRows, InsertColumns, DeleteColumns };

// One span case: the operation, the starting grid's shape, the index and count sent, and the
// expected return value of 1 or 0.
struct SpanCase {
  const char* name;
  Span operation;
  uint32_t rows;
  uint32_t columns;
  int32_t index;
  int32_t count;
  uint16_t result;
};

// Maps each operation to its message id; the trailing 0 is reached only for a value outside the
// enum.
uint16_t span_message(Span operation) {
  switch (operation) {
    case Span::InsertRows: return AP4_MSG_INSERT_ROWS;
    case Span::DeleteRows: return AP4_MSG_DELETE_ROWS;
    case Span::InsertColumns: return AP4_MSG_INSERT_COLUMNS;
    case Span::DeleteColumns: return AP4_MSG_DELETE_COLUMNS;
  }
  return 0;
}

// What an accepted span does to the cells, on a grid of rows: inserted cells
// are 0, a deletion stops at the edge, and rows without columns are no
// array at all.
Grid apply_span(Grid grid, Span operation, int32_t index, int32_t count, uint32_t columns) {
  // Ends a deletion at the grid's edge. Deleting 10 rows from row 2 of 5 ends at min(5, 12) = 5,
  // so rows 2 to 4 go.
  auto clipped = [&](size_t extent) { return std::min(extent, static_cast<size_t>(index) + count); };
  switch (operation) {
    // Inserted rows are full rows of zeros, columns wide.
    case Span::InsertRows: grid.insert(grid.begin() + index, count, std::vector<float>(columns, 0.0f)); break;
    case Span::DeleteRows: grid.erase(grid.begin() + index, grid.begin() + clipped(grid.size())); break;
    case Span::InsertColumns:
      for (auto& row : grid) row.insert(row.begin() + index, count, 0.0f);
      break;
    case Span::DeleteColumns:
      for (auto& row : grid) row.erase(row.begin() + index, row.begin() + clipped(row.size()));
      break;
  }
  if (!grid.empty() && grid[0].empty()) grid.clear();
  return grid;
}

class SpanOperation : public ArrayObject, public testing::WithParamInterface<SpanCase> {};

TEST_P(SpanOperation, ChangesTheCellsAsSpecifiedInOneChange) {
  const SpanCase& c = GetParam();
  AP4_ARRAY* array = make_filled(c.rows, c.columns);
  NoticeCounter counter;
  watch(array, counter);
  AP4_SPANPARM parameter{c.index, c.count};
  // The expected return value comes from the case, so accepted and refused spans share one test
  // body.
  EXPECT_EQ(send(span_message(c.operation), array, &parameter), c.result);

  const Grid before = filled_grid(c.rows, c.columns);
  // A refused span must leave the grid exactly as made_filled built it.
  const Grid expected = c.result != 0 ? apply_span(before, c.operation, c.index, c.count, c.columns) : before;
  EXPECT_EQ(grid_of(array), expected);
  EXPECT_EQ(packed(array->rows), expected.size());
  EXPECT_EQ(packed(array->columns), expected.empty() ? 0u : expected[0].size());
  EXPECT_EQ(packed(array->data) == nullptr, expected.empty());
  // A notice is expected only when the grid really changed. InsertNoRows and
  // DeleteRowsFromTheEndDeletesNothing return 1 with no notice.
  EXPECT_EQ(counter.changes, expected != before ? 1 : 0);
}

// An index equal to the extent appends, and one past it is refused. A count of 0 is accepted even
// at index 9. Inserting into a 0 × 0 array is refused, while deleting from it is accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpanOperation,
    testing::Values(SpanCase{"InsertRowsAtTheStart", Span::InsertRows, 3, 2, 0, 2, 1},
                    SpanCase{"InsertRowsInside", Span::InsertRows, 3, 2, 1, 1, 1},
                    SpanCase{"InsertRowsAtTheEndAppends", Span::InsertRows, 3, 2, 3, 2, 1},
                    SpanCase{"InsertRowsPastTheEnd", Span::InsertRows, 3, 2, 4, 1, 0},
                    SpanCase{"InsertRowsNegativeIndex", Span::InsertRows, 3, 2, -1, 1, 0},
                    SpanCase{"InsertRowsNegativeCount", Span::InsertRows, 3, 2, 1, -1, 0},
                    SpanCase{"InsertNoRows", Span::InsertRows, 3, 2, 9, 0, 1},
                    SpanCase{"InsertRowsIntoAnEmptyArray", Span::InsertRows, 0, 0, 0, 2, 0},
                    SpanCase{"DeleteRowsCutAtTheLastRow", Span::DeleteRows, 5, 2, 2, 10, 1},
                    SpanCase{"DeleteOneRow", Span::DeleteRows, 5, 2, 0, 1, 1},
                    SpanCase{"DeleteEveryRowEmptiesTheArray", Span::DeleteRows, 3, 2, 0, 3, 1},
                    SpanCase{"DeleteRowsFromTheEndDeletesNothing", Span::DeleteRows, 3, 2, 3, 2, 1},
                    SpanCase{"DeleteRowsPastTheEnd", Span::DeleteRows, 3, 2, 4, 1, 0},
                    SpanCase{"DeleteRowsNegativeCount", Span::DeleteRows, 3, 2, 0, -2, 0},
                    SpanCase{"DeleteRowsOfAnEmptyArray", Span::DeleteRows, 0, 0, 0, 1, 1},
                    SpanCase{"InsertColumnsAtTheStart", Span::InsertColumns, 2, 3, 0, 2, 1},
                    SpanCase{"InsertColumnsInside", Span::InsertColumns, 2, 3, 2, 1, 1},
                    SpanCase{"InsertColumnsAtTheEndAppends", Span::InsertColumns, 2, 3, 3, 1, 1},
                    SpanCase{"InsertColumnsPastTheEnd", Span::InsertColumns, 2, 3, 4, 1, 0},
                    SpanCase{"InsertColumnsIntoAnEmptyArray", Span::InsertColumns, 0, 0, 0, 2, 0},
                    SpanCase{"DeleteColumnsInside", Span::DeleteColumns, 2, 4, 1, 2, 1},
                    SpanCase{"DeleteColumnsCutAtTheLastColumn", Span::DeleteColumns, 2, 4, 3, 5, 1},
                    SpanCase{"DeleteEveryColumnEmptiesTheArray", Span::DeleteColumns, 2, 4, 0, 4, 1},
                    SpanCase{"DeleteColumnsNegativeIndex", Span::DeleteColumns, 2, 4, -1, 1, 0}),
    [](const testing::TestParamInfo<SpanCase>& info) { return std::string(info.param.name); });

// Sizes are worked out wide: rows + count, or columns + count, times the
// other dimension must not wrap round to a small block.
TEST_F(ArrayObject, InsertingBeyondTheLargestBlockIsRefused) {
  AP4_ARRAY* array = make_filled(2, 3);
  // INT32_MAX added to 2 rows or 3 columns overflows int32, so only sizes worked out in wider
  // arithmetic can see these are too large.
  EXPECT_EQ(ap4a_InsertRows(array, 0, INT32_MAX), 0u);
  EXPECT_EQ(ap4a_InsertColumns(array, 0, INT32_MAX), 0u);
  // 3 + 2^30 − 3 columns times 2 rows is 2^31 floats, or 2^33 bytes, which wraps to 0 in 32 bits.
  EXPECT_EQ(ap4a_InsertColumns(array, 0, 0x40000000 - 3), 0u);  // 2 × 2^30 floats
  EXPECT_EQ(grid_of(array), filled_grid(2, 3));
}

TEST_F(ArrayObject, InsertingWhenTheNewBlockCannotBeHadLeavesTheArray) {
  AP4_ARRAY* array = make_filled(2, 3);
  GU3_HANDLE old = array->data;
  {
    HeapCap cap;
    // Both insertions fail for want of memory; the old block and its values must stay with the
    // array.
    EXPECT_EQ(ap4a_InsertRows(array, 1, HeapCap::kUnobtainableFloats), 0u);
    EXPECT_EQ(ap4a_InsertColumns(array, 1, HeapCap::kUnobtainableFloats), 0u);
  }
  EXPECT_EQ(packed(array->data), old);
  EXPECT_EQ(grid_of(array), filled_grid(2, 3));
}

// ---------------------------------------------------------------------------
// Fill and swap

TEST_F(ArrayObject, FillSetsEveryCellOfTheRangeMissingOnesToo) {
  AP4_ARRAY* array = make_filled(3, 4);
  // A NaN is planted inside the range first, to show that fill overwrites missing values like any
  // others.
  ASSERT_EQ(set(array, 1, 1, AP1_GetNaNSG_MATH()), 1u);
  NoticeCounter counter;
  watch(array, counter);
  EXPECT_EQ(fill(array, AP4_RANGE{{1, 1}, {2, 2}}, 5.0f), 1u);
  Grid expected = filled_grid(3, 4);
  for (int r = 1; r <= 2; ++r)
    for (int c = 1; c <= 2; ++c) expected[r][c] = 5.0f;
  EXPECT_EQ(grid_of(array), expected);
  EXPECT_EQ(counter.changes, 1);

  // (-1, -1) fills the whole array. The next fill's end column 4 is past a 4-column array, so it
  // is refused and the notice count stays at 2.
  EXPECT_EQ(fill(array, AP4_RANGE{{-1, -1}, {0, 0}}, -2.0f), 1u);
  EXPECT_EQ(grid_of(array), Grid(3, std::vector<float>(4, -2.0f)));
  EXPECT_EQ(fill(array, AP4_RANGE{{0, 0}, {0, 4}}, 9.0f), 0u);
  EXPECT_EQ(grid_of(array), Grid(3, std::vector<float>(4, -2.0f)));
  EXPECT_EQ(counter.changes, 2);
}

TEST_F(ArrayObject, SwapRowsAndColumnsExchangeThem) {
  AP4_ARRAY* array = make_filled(3, 4);
  AP4_SWAPPARM rows{0, 2};
  EXPECT_EQ(send(AP4_MSG_SWAP_ROWS, array, &rows), 1u);
  Grid expected = filled_grid(3, 4);
  std::swap(expected[0], expected[2]);
  EXPECT_EQ(grid_of(array), expected);
  // Indices are given in the order (3, 1) to show the exchange is the same either way round.
  AP4_SWAPPARM columns{3, 1};
  EXPECT_EQ(send(AP4_MSG_SWAP_COLUMNS, array, &columns), 1u);
  for (auto& row : expected) std::swap(row[3], row[1]);
  EXPECT_EQ(grid_of(array), expected);
}

TEST_F(ArrayObject, SwapWithTheSameIndexChangesNothingAndSendsNoNotice) {
  AP4_ARRAY* array = make_filled(3, 4);
  NoticeCounter counter;
  watch(array, counter);
  AP4_SWAPPARM same{1, 1};
  // Swapping a row with itself is accepted with 1, but sends no notice and changes nothing.
  EXPECT_EQ(send(AP4_MSG_SWAP_ROWS, array, &same), 1u);
  EXPECT_EQ(send(AP4_MSG_SWAP_ROWS, array, &same), 1u);
  EXPECT_EQ(send(AP4_MSG_SWAP_COLUMNS, array, &same), 1u);
  EXPECT_EQ(counter.changes, 0);
  EXPECT_EQ(grid_of(array), filled_grid(3, 4));
}

TEST_F(ArrayObject, SwapOutsideTheArrayIsRefused) {
  AP4_ARRAY* array = make_filled(3, 4);
  // 3 and 4 are one past the last row and the last column; negative indices are refused too.
  for (AP4_SWAPPARM rows : {AP4_SWAPPARM{0, 3}, AP4_SWAPPARM{-1, 0}})
    EXPECT_EQ(send(AP4_MSG_SWAP_ROWS, array, &rows), 0u);
  for (AP4_SWAPPARM columns : {AP4_SWAPPARM{4, 0}, AP4_SWAPPARM{0, -1}})
    EXPECT_EQ(send(AP4_MSG_SWAP_COLUMNS, array, &columns), 0u);
  EXPECT_EQ(grid_of(array), filled_grid(3, 4));
}

// ---------------------------------------------------------------------------
// File block

// A file block as the layout gives it: rows and columns as little-endian
// u32, then the floats' bits, row-major.
std::string block_bytes(uint32_t rows, uint32_t columns, const std::vector<float>& floats) {
  std::string bytes;
  filetest::put32(bytes, 0, rows);
  filetest::put32(bytes, 4, columns);
  for (size_t index = 0; index < floats.size(); ++index) {
    uint32_t bits;
    // The bits go through memcpy, so NaN payloads and -0.0 are written exactly as stored.
    std::memcpy(&bits, &floats[index], sizeof bits);
    filetest::put32(bytes, 8 + 4 * index, bits);
  }
  return bytes;
}

// Fixture built on the file-objects fixture; its helpers send the write, read and last-error
// messages.
class ArrayFileBlock : public filetest::FileObjects {
 protected:
  void SetUp() override {
    FileObjects::SetUp();
    install_notice_counters();
  }

  // A file holding the bytes given, open for reading.
  AP20_FILE* stored(const std::string& name, const std::string& bytes) {
    // Writes the bytes given, then reopens the file for reading so tests can feed arbitrary
    // blocks.
    testsupport::write_file(name, bytes);
    return opened_file(path(name), AP20_MODE_READ);
  }
  static uint32_t write(AP4_ARRAY* array, AP20_FILE* file) { return send(AP_MSG_WRITE, array, file); }
  // A read sent to the class id with flag 1 makes a new array. read_into uses flag 0 and fills an
  // existing array, returning it or null.
  static AP4_ARRAY* read_new(AP20_FILE* file) {
    uint16_t class_id = AP4_CLASS_ID;
    AP_READPARM parameter{&file->head, 1};
    return ap_result_object<AP4_ARRAY>(send(AP_MSG_READ, &class_id, &parameter));
  }
  static AP4_ARRAY* read_into(AP4_ARRAY* array, AP20_FILE* file) {
    AP_READPARM parameter{&file->head, 0};
    return ap_result_object<AP4_ARRAY>(send(AP_MSG_READ, array, &parameter));
  }
  static uint32_t last_error(AP20_FILE* file) { return send(AP20_MSG_LAST_ERROR, file); }
};

TEST_F(ArrayFileBlock, WriteLaysDownRowsColumnsAndValuesAtTheFilesPosition) {
  AP4_ARRAY* array = make_filled(2, 3);
  const float missing = AP1_GetNaNSG_MATH();
  ASSERT_EQ(ap4a_SetElement(array, AP4_CELL{1, 0}, missing), 1u);
  AP20_FILE* file = opened_file(path("block.bin"), AP20_MODE_CREATE);
  // Three bytes go first so the block starts at an odd offset; it must follow them directly with
  // no padding.
  ASSERT_EQ(ap20_Write(file, "abc", 3), 3u);  // the block has no alignment of its own
  EXPECT_EQ(write(array, file), 1u);
  send(AP20_MSG_CLOSE, file);
  const std::vector<float> floats{cell_value(0, 0), cell_value(0, 1), cell_value(0, 2),
                                  missing,          cell_value(1, 1), cell_value(1, 2)};
  EXPECT_EQ(testsupport::read_file(path("block.bin")), "abc" + block_bytes(2, 3, floats));
}

TEST_F(ArrayFileBlock, ARoundTripIsByteForByte) {
  AP4_ARRAY* array = make(1, 20000);
  float* data = ap4a_GetDataAddress(array);
  // The values include NaN, -0.0 and infinity, which float == would mishandle. The comparisons are
  // therefore bytewise, and the file is rewritten from the read array to show it comes out
  // identical.
  for (int i = 0; i < 20000; ++i) data[i] = 0.37f * i - 1000.0f;
  data[7] = AP1_GetNaNSG_MATH();
  data[8] = -0.0f;
  data[9] = std::numeric_limits<float>::infinity();
  EXPECT_EQ(send(AP4_MSG_STORED_SIZE, array), 80008u);
  AP20_FILE* first = opened_file(path("first.bin"), AP20_MODE_CREATE);
  ASSERT_EQ(write(array, first), 1u);
  send(AP20_MSG_CLOSE, first);
  EXPECT_EQ(testsupport::read_file(path("first.bin")), block_bytes(1, 20000, values(array)));

  AP4_ARRAY* again = read_new(opened_file(path("first.bin"), AP20_MODE_READ));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(packed(again->rows), 1u);
  EXPECT_EQ(packed(again->columns), 20000u);
  EXPECT_EQ(std::memcmp(values(again).data(), values(array).data(), 80000), 0);
  AP20_FILE* second = opened_file(path("second.bin"), AP20_MODE_CREATE);
  ASSERT_EQ(write(again, second), 1u);
  send(AP20_MSG_CLOSE, second);
  EXPECT_EQ(testsupport::read_file(path("second.bin")), testsupport::read_file(path("first.bin")));
}

TEST_F(ArrayFileBlock, ReadingIntoAnArrayGivesItTheStoredDimensions) {
  AP4_ARRAY* array = make_filled(1, 5);
  NoticeCounter counter;
  watch(array, counter);
  AP20_FILE* file = stored("three_by_two.bin", block_bytes(3, 2, {1, 2, 3, 4, 5, 6}));
  // The 1 × 5 array becomes 3 × 2 with a single notice.
  EXPECT_EQ(read_into(array, file), array);
  EXPECT_EQ(grid_of(array), (Grid{{1, 2}, {3, 4}, {5, 6}}));
  EXPECT_EQ(counter.changes, 1);
  // 8 header bytes plus 6 × 4 value bytes leave the file positioned at 32, right after the block.
  EXPECT_EQ(send(AP20_MSG_POSITION, file), 32u);
}

TEST_F(ArrayFileBlock, AnEmptyArraysBlockIsRowsAndColumnsOnly) {
  AP20_FILE* file = opened_file(path("empty.bin"), AP20_MODE_CREATE);
  EXPECT_EQ(write(make(0, 0), file), 1u);
  send(AP20_MSG_CLOSE, file);
  // An empty array writes just the two zero dimensions, 8 bytes.
  EXPECT_EQ(testsupport::read_file(path("empty.bin")), block_bytes(0, 0, {}));

  AP4_ARRAY* read = read_new(opened_file(path("empty.bin"), AP20_MODE_READ));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(packed(read->data), nullptr);
  AP4_ARRAY* emptied = make_filled(2, 2);
  // Reading the empty block into a filled 2 × 2 array empties it and releases its data.
  EXPECT_EQ(read_into(emptied, opened_file(path("empty.bin"), AP20_MODE_READ)), emptied);
  EXPECT_EQ(packed(emptied->rows), 0u);
  EXPECT_EQ(packed(emptied->data), nullptr);
}

TEST_F(ArrayFileBlock, SavingThroughTheRootPartWritesTheBlockAndMarksItSaved) {
  AP4_ARRAY* array = make_filled(1, 2);
  AP20_FILE* file = opened_file(path("saved.bin"), AP20_MODE_CREATE);
  // Saving through the root part sets the change state to SAVED and writes the same block as a
  // plain write.
  EXPECT_EQ(send(AP_MSG_SAVE, array, file), 1u);
  EXPECT_EQ(send(AP_MSG_GET_CHANGE_STATE, array), static_cast<uint32_t>(AP2_SAVED));
  send(AP20_MSG_CLOSE, file);
  EXPECT_EQ(testsupport::read_file(path("saved.bin")), block_bytes(1, 2, {cell_value(0, 0), cell_value(0, 1)}));
}

TEST_F(ArrayFileBlock, AFileThatIsNotOpenIsRefused) {
  // The file is named but never opened. Both writes and both reads are refused, including a null
  // file, and nothing is created on disk.
  AP20_FILE* file = named_file(path("never.bin"));
  AP4_ARRAY* array = make_filled(2, 2);
  EXPECT_EQ(write(array, file), 0u);
  EXPECT_EQ(read_new(file), nullptr);
  EXPECT_EQ(read_into(array, file), nullptr);
  EXPECT_EQ(send(AP_MSG_WRITE, array, nullptr), 0u);
  EXPECT_FALSE(testsupport::file_exists(path("never.bin")));
}

TEST_F(ArrayFileBlock, AWriteCutShortIsAFailure) {
  // The 1 × 100 block is 408 bytes. A cap of 100 cuts it inside the values and a cap of 4 cuts it
  // between rows and columns; both count as failed writes.
  AP4_ARRAY* array = make_filled(1, 100);
  AP20_FILE* values_cut = opened_file(path("values_cut.bin"), AP20_MODE_CREATE);
  AP20_FILE* dims_cut = opened_file(path("dims_cut.bin"), AP20_MODE_CREATE);
  {
    FileSizeCap cap(100);
    ASSERT_TRUE(cap.active());
    EXPECT_EQ(write(array, values_cut), 0u);
  }
  {
    FileSizeCap cap(4);
    ASSERT_TRUE(cap.active());
    EXPECT_EQ(write(array, dims_cut), 0u);
  }
}

// A block that claims more values than the file holds is refused before
// anything is allocated for them: under the cap such an allocation would
// fail, and the file object would then not know the block as cut short.
TEST_F(ArrayFileBlock, ValuesTheFileDoesNotHoldAreNotAllocatedFor) {
  // The header claims 1 × kUnobtainableFloats values but only three follow. The error must be
  // SHORT_FILE, not an allocation failure.
  AP20_FILE* file = stored("claims.bin", block_bytes(1, HeapCap::kUnobtainableFloats, {1, 2, 3}));
  HeapCap cap;
  EXPECT_EQ(read_new(file), nullptr);
  EXPECT_EQ(last_error(file), AP20_ERROR_SHORT_FILE);
}

// One malformed stored block: a case name, the exact bytes in the file, and the error the file
// object must report.
struct BadBlock {
  const char* name;
  std::string bytes;
  uint32_t error;
};

// A header with no values after it, for cases that fail on the dimensions alone.
std::string dims_only(uint32_t rows, uint32_t columns) { return block_bytes(rows, columns, {}); }

class StoredBlock : public ArrayFileBlock, public testing::WithParamInterface<BadBlock> {};

// Neither a new array nor a change of an existing one comes of a block that
// no array can have stored, and the file object tells what was wrong.
TEST_P(StoredBlock, ThatIsBadMakesAndChangesNoArray) {
  const BadBlock& c = GetParam();
  AP20_FILE* file = stored("bad.bin", c.bytes);
  EXPECT_EQ(read_new(file), nullptr);
  EXPECT_EQ(last_error(file), c.error);
  EXPECT_EQ(array_class().live, 0);
  EXPECT_EQ(root_class().live, 1);  // the file object's

  AP4_ARRAY* array = make_filled(2, 3);
  NoticeCounter counter;
  watch(array, counter);
  // The file is rewound so the same bad bytes are read again, this time into an existing array,
  // which must keep its cells.
  ASSERT_EQ(send(AP20_MSG_REWIND, file), 1u);
  EXPECT_EQ(read_into(array, file), nullptr);
  EXPECT_EQ(last_error(file), c.error);
  EXPECT_EQ(grid_of(array), filled_grid(2, 3));
  EXPECT_EQ(counter.changes, 0);
}

// Impossible dimensions give DAMAGED, matching RefusedDimensions. Bytes that end too early give
// SHORT_FILE: "\x02\x00\x00\x00\x02" is rows 2 then one byte of columns, and 15 bytes are offered
// where 16 are needed.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoredBlock,
    testing::Values(BadBlock{"RowsWithoutColumns", dims_only(5, 0), AP20_ERROR_DAMAGED},
                    BadBlock{"ColumnsWithoutRows", dims_only(0, 5), AP20_ERROR_DAMAGED},
                    BadBlock{"NegativeRows", dims_only(0xFFFFFFFF, 2), AP20_ERROR_DAMAGED},
                    BadBlock{"NegativeColumns", dims_only(2, 0x80000000), AP20_ERROR_DAMAGED},
                    BadBlock{"ElementCountWrapsToZero", dims_only(0x10000, 0x10000), AP20_ERROR_DAMAGED},
                    // Followed by as many values as the count wrapped to 32 bits
                    // would ask for.
                    BadBlock{"ElementCountWrapsToSmall", dims_only(65537, 65536) + std::string(65536 * 4, '\x01'),
                             AP20_ERROR_DAMAGED},
                    BadBlock{"TwoGigabytes", dims_only(1, 0x20000000), AP20_ERROR_DAMAGED},
                    BadBlock{"DimensionsCutShort", std::string("\x02\x00\x00\x00\x02", 5), AP20_ERROR_SHORT_FILE},
                    BadBlock{"ValuesCutShort", dims_only(2, 2) + std::string(15, '\x01'), AP20_ERROR_SHORT_FILE},
                    BadBlock{"NoValues", dims_only(2, 2), AP20_ERROR_SHORT_FILE},
                    BadBlock{"NothingAtAll", "", AP20_ERROR_SHORT_FILE}),
    [](const testing::TestParamInfo<BadBlock>& info) { return std::string(info.param.name); });

}  // namespace
