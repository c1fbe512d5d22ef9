// Matric and MPoint: storage, row operations, the pre-pivoting pass and the solver.
#include "geometry/matrix.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace karven {
namespace {

using TRows = std::vector<std::vector<TExtended>>;

// A square matrix with these rows.
std::unique_ptr<Matric> MakeMatrix(const TRows& rows) {
  const auto n = static_cast<std::int32_t>(rows.size());
  auto m = std::make_unique<Matric>(n, n);
  for (std::int32_t r = 0; r < n; ++r) {
    for (std::int32_t c = 0; c < n; ++c) m->Row(r)[c] = rows[r][c];
  }
  return m;
}

std::unique_ptr<MPoint> MakePoint(const std::vector<TExtended>& values) {
  auto p = std::make_unique<MPoint>(static_cast<std::int32_t>(values.size()));
  for (std::size_t i = 0; i < values.size(); ++i) p->Item(static_cast<std::int32_t>(i)) = values[i];
  return p;
}

TRows RowsOf(const Matric& m) {
  TRows rows;
  for (std::int32_t r = 0; r < m.RowCount; ++r) rows.emplace_back(m.Row(r), m.Row(r) + m.ColCount);
  return rows;
}

std::vector<TExtended> ValuesOf(const MPoint& p) {
  return {p.Values.get(), p.Values.get() + p.Count};
}

void ResetLastError() {
  matrix::LastError = 0;
  matrix::LastErrorText.clear();
}

TEST(Matric, CreateMakesZeroRowsOrNoStorage) {
  Matric m(2, 3);
  EXPECT_EQ(m.RowCount, 2);
  EXPECT_EQ(m.ColCount, 3);
  EXPECT_EQ(m.Kind, 3);
  EXPECT_EQ(RowsOf(m), (TRows{{0, 0, 0}, {0, 0, 0}}));
  EXPECT_EQ(m.Row(2), nullptr);
  EXPECT_EQ(m.Row(-1), nullptr);
  EXPECT_EQ(Matric(1, 4).Kind, 1);

  for (auto [rows, cols] : {std::pair{0, 3}, std::pair{3, 0}}) {
    SCOPED_TRACE(std::to_string(rows) + "x" + std::to_string(cols));
    Matric empty(rows, cols);
    EXPECT_EQ(empty.RowCount, rows);
    EXPECT_EQ(empty.ColCount, cols);
    EXPECT_EQ(empty.Row(0), nullptr);
    // Operations on rows that do not exist change nothing and touch no memory.
    empty.MulRow(0, 2);
    empty.AddRow(0, 1);
    empty.SwapRows(0, 1);
  }
}

TEST(Matric, RowOperationsWorkValueByValueAndSwapExchangesStorage) {
  auto m = MakeMatrix({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
  m->MulRow(0, -2);
  EXPECT_EQ(RowsOf(*m)[0], (std::vector<TExtended>{-2, -4, -6}));
  m->AddRow(2, 0);
  EXPECT_EQ(RowsOf(*m)[2], (std::vector<TExtended>{5, 4, 3}));

  const TExtended* first = m->Row(0);
  const TExtended* second = m->Row(1);
  m->SwapRows(0, 1);
  EXPECT_EQ(m->Row(0), second);
  EXPECT_EQ(m->Row(1), first);
  EXPECT_EQ(RowsOf(*m), (TRows{{4, 5, 6}, {-2, -4, -6}, {5, 4, 3}}));
}

TEST(Matric, PrePivotMovesTheLargestOfEachColumnAmongAllRows) {
  struct TCase {
    const char* name;
    TRows rows;
    TRows pivoted;
    std::vector<TExtended> rhs;  // (0, 1, ...) before, so it shows where each row went
  };
  const TCase cases[] = {
      {"column 0 brings row 1 up; column 1 then finds its largest in place",
       {{1, 2, 0}, {3, 1, 0}, {0, 0, 1}},
       {{3, 1, 0}, {1, 2, 0}, {0, 0, 1}},
       {1, 0, 2}},
      {"a tie goes to the first of the rows, not the last",
       {{0, 1, 0}, {5, 0, 0}, {-5, 0, 1}},
       {{5, 0, 0}, {0, 1, 0}, {-5, 0, 1}},
       {1, 0, 2}},
      {"a later column may move back a row an earlier column kept",
       {{2, 5}, {1, 0}},
       {{1, 0}, {2, 5}},
       {1, 0}},
      {"in a column of zeros all rows tie, so row 0 takes the place",
       {{1, 0}, {2, 0}},
       {{1, 0}, {2, 0}},
       {0, 1}},
      {"absolute values count", {{1, 5}, {-3, 1}}, {{-3, 1}, {1, 5}}, {1, 0}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = MakeMatrix(c.rows);
    std::vector<TExtended> order;
    for (std::size_t i = 0; i < c.rows.size(); ++i) order.push_back(static_cast<TExtended>(i));
    auto rhs = MakePoint(order);
    m->PrePivot(*rhs);
    EXPECT_EQ(RowsOf(*m), c.pivoted);
    EXPECT_EQ(ValuesOf(*rhs), c.rhs);
  }
}

TEST(Matric, SolveEliminatesAndSubstitutesBack) {
  ResetLastError();
  {
    // 2x + y = 3, x + 3y = 5; elimination leaves row 1 as (1, 3)(-2) + (2, 1).
    auto m = MakeMatrix({{2, 1}, {1, 3}});
    auto rhs = MakePoint({3, 5});
    MPoint x(2);
    m->Solve(*rhs, x);
    EXPECT_NEAR(x.Item(0), 0.8L, 1e-15L);
    EXPECT_NEAR(x.Item(1), 1.4L, 1e-15L);
    EXPECT_EQ(RowsOf(*m), (TRows{{2, 1}, {0, -5}}));
    // Eliminated to (3, -7), then the back substitution took 1 * y from the first.
    EXPECT_NEAR(rhs->Item(0), 1.6L, 1e-15L);
    EXPECT_EQ(rhs->Item(1), -7);
  }
  {
    auto m = MakeMatrix({{4}});
    auto rhs = MakePoint({2});
    MPoint x(1);
    m->Solve(*rhs, x);
    EXPECT_EQ(x.Item(0), 0.5L);
  }
  {
    // x = (1, 2, 3), with a zero below the first pivot and every row taking part in the
    // back substitution.
    auto m = MakeMatrix({{1, 2, 3}, {0, 1, 4}, {5, 6, 0}});
    auto rhs = MakePoint({14, 14, 17});
    MPoint x(3);
    m->Solve(*rhs, x);
    EXPECT_NEAR(x.Item(0), 1, 1e-15L);
    EXPECT_NEAR(x.Item(1), 2, 1e-15L);
    EXPECT_NEAR(x.Item(2), 3, 1e-15L);
  }
  EXPECT_EQ(matrix::LastError, 0);
}

TEST(Matric, ASingularSystemLeavesTheSolutionAndRecordsTheFailure) {
  const TRows cases[] = {
      {{0, 1}, {0, 2}},                   // first column all zero
      {{1, 2}, {2, 4}},                   // dependent rows
      {{1, 0, 0}, {0, 0, 0}, {0, 0, 1}},  // a zero row in the middle
  };
  for (const TRows& rows : cases) {
    SCOPED_TRACE(rows.size());
    ResetLastError();
    auto m = MakeMatrix(rows);
    auto rhs = MakePoint(std::vector<TExtended>(rows.size(), 1));
    auto x = MakePoint(std::vector<TExtended>(rows.size(), 7));
    m->Solve(*rhs, *x);
    EXPECT_EQ(ValuesOf(*x), std::vector<TExtended>(rows.size(), 7));
    EXPECT_EQ(matrix::LastError, -2);
    EXPECT_EQ(matrix::LastErrorText, "System is dependiable.");
  }
}

TEST(MPoint, CreateZeroesAndAssignCopiesTheFirstCountValues) {
  MPoint p(3);
  EXPECT_EQ(p.Count, 3);
  EXPECT_EQ(ValuesOf(p), (std::vector<TExtended>{0, 0, 0}));
  auto longer = MakePoint({1.5, -2, 3, 4});
  p.Assign(*longer);
  EXPECT_EQ(ValuesOf(p), (std::vector<TExtended>{1.5, -2, 3}));
  p.Item(2) = 9;
  EXPECT_EQ(std::as_const(p).Item(2), 9);
  EXPECT_EQ(MPoint(0).Count, 0);
}

TEST(MPointDeathTest, AnIndexOutOfRangeEndsTheProgramWithStatusOne) {
  MPoint p(3);
  EXPECT_EXIT(p.Item(3), ::testing::ExitedWithCode(1), "");
  EXPECT_EXIT(p.Item(-1), ::testing::ExitedWithCode(1), "");
  EXPECT_EXIT(std::as_const(p).Item(3), ::testing::ExitedWithCode(1), "");
  EXPECT_EXIT(MPoint(0).Item(0), ::testing::ExitedWithCode(1), "");
  // Assign reads as many values as it holds; a shorter source is out of range too.
  MPoint shorter(2);
  EXPECT_EXIT(p.Assign(shorter), ::testing::ExitedWithCode(1), "");
}

// The address space of this process, in bytes (first field of /proc/self/statm).
rlim_t AddressSpaceInUse() {
  unsigned long pages = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%lu", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  return static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
}

// In a child whose address space is capped a little above what it uses, 16 GiB of
// values cannot be had; the exit status carries the verdict back.
[[noreturn]] void AllocateBeyondTheCap() {
  const rlimit limit{AddressSpaceInUse() + (256u << 20), RLIM_INFINITY};
  if (::setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(2);
  constexpr std::int32_t Huge = 1 << 30;

  ResetLastError();
  MPoint p(Huge);
  const bool pointOk = p.Count == 0 && !p.Values && matrix::LastError == -2 &&
                       matrix::LastErrorText == "Out of memory!";

  ResetLastError();
  Matric m(2, Huge);
  auto rhs = MakePoint({1, 1});
  auto x = MakePoint({7, 7});
  m.Solve(*rhs, *x);  // no storage: nothing to solve, x as it was
  const bool matrixOk = m.RowCount == 2 && m.Row(0) == nullptr && m.Row(1) == nullptr &&
                        matrix::LastError == -2 && matrix::LastErrorText == "Out of memory!" &&
                        ValuesOf(*x) == std::vector<TExtended>{7, 7};
  std::_Exit(pointOk && matrixOk ? 0 : 3);
}

TEST(MatricDeathTest, StorageThatCannotBeAllocatedIsRecordedAndLeftOut) {
  EXPECT_EXIT(AllocateBeyondTheCap(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace karven
