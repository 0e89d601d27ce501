// Two-dimensional arrays of a Header Array file ("2R", "2I", storage "FULL")
// moved to and from a block of a larger matrix in memory (32-bit build only).
//
// The matrix has MROWS rows and MCOLS columns, stored column by column: element
// (r, c) is MATRIX[(c - 1) * MROWS + r - 1]; MATRIX must hold MROWS x MCOLS
// elements. The block has NROWS rows and NCOLS columns; its element (i, j) is
// matrix element (STARTROW + i - 1, STARTCOL + j - 1). The data records are
// those of every matrix array (FORMAT.md of the Header Array library). No
// value is ever read or written outside the matrix.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "subs/run/text.h"

namespace vm {

// Reads the "2R" array HEADER, which must have NROWS rows and NCOLS columns,
// into the block; LONGNAME (70 characters) receives its long name; the echo
// line when the echo setting asks for it.
void GETRSC(int32_t UNIT, std::string_view HEADER, std::span<float> MATRIX, int32_t MROWS,
            int32_t MCOLS, int32_t STARTROW, int32_t STARTCOL, int32_t NROWS, int32_t NCOLS,
            Text LONGNAME, Text STATUS);
// The same for a "2I" array.
void GETISC(int32_t UNIT, std::string_view HEADER, std::span<int32_t> MATRIX, int32_t MROWS,
            int32_t MCOLS, int32_t STARTROW, int32_t STARTCOL, int32_t NROWS, int32_t NCOLS,
            Text LONGNAME, Text STATUS);
// Finds HEADER first (NROWS, NCOLS and LONGNAME from the file), then GETRSC.
void GETRSN(int32_t UNIT, std::string_view HEADER, std::span<float> MATRIX, int32_t MROWS,
            int32_t MCOLS, int32_t STARTROW, int32_t STARTCOL, int32_t& NROWS, int32_t& NCOLS,
            Text LONGNAME, Text STATUS);

// GETRSC, GETISC and GETRSN with the block at row 1, column 1.
void GETRMC(int32_t UNIT, std::string_view HEADER, std::span<float> MATRIX, int32_t MROWS,
            int32_t MCOLS, int32_t NROWS, int32_t NCOLS, Text LONGNAME, Text STATUS);
void GETIMC(int32_t UNIT, std::string_view HEADER, std::span<int32_t> MATRIX, int32_t MROWS,
            int32_t MCOLS, int32_t NROWS, int32_t NCOLS, Text LONGNAME, Text STATUS);
void GETRMN(int32_t UNIT, std::string_view HEADER, std::span<float> MATRIX, int32_t MROWS,
            int32_t MCOLS, int32_t& NROWS, int32_t& NCOLS, Text LONGNAME, Text STATUS);

// Reads the data records of a "2R" ("2I") array, the file just after its
// information record, into the block; ROWSREAD and COLSREAD receive the
// array's sizes. Every record must begin with EXPECTED, read into LEADER.
void XR2R2B(int32_t UNIT, int32_t MROWS, int32_t MCOLS, std::span<float> MATRIX,
            int32_t STARTROW, int32_t STARTCOL, int32_t& ROWSREAD, int32_t& COLSREAD,
            std::string_view EXPECTED, Text LEADER, Text STATUS);
void XR2I2B(int32_t UNIT, int32_t MROWS, int32_t MCOLS, std::span<int32_t> MATRIX,
            int32_t STARTROW, int32_t STARTCOL, int32_t& ROWSREAD, int32_t& COLSREAD,
            std::string_view EXPECTED, Text LEADER, Text STATUS);

// Writes the block as the "2R" array HEADER (storage "FULL", version-1
// header records, long name cut to 70 characters by CKHLN) at the file's
// position, then the echo line.
void PUTRS(int32_t UNIT, std::string_view HEADER, std::span<const float> MATRIX, int32_t MROWS,
           int32_t MCOLS, int32_t STARTROW, int32_t STARTCOL, int32_t NROWS, int32_t NCOLS,
           std::string_view LONGNAME, Text STATUS);
// PUTRS with the block at row 1, column 1.
void PUTRM(int32_t UNIT, std::string_view HEADER, std::span<const float> MATRIX, int32_t MROWS,
           int32_t MCOLS, int32_t NROWS, int32_t NCOLS, std::string_view LONGNAME, Text STATUS);
// Writes the data records of the block, at most MMRECL - 9 values to a
// record, each beginning with LEADER, KREC counting down to 1.
void XW2R2B(int32_t UNIT, int32_t MROWS, int32_t MCOLS, std::span<const float> MATRIX,
            int32_t STARTROW, int32_t STARTCOL, int32_t NROWS, int32_t NCOLS, int32_t MMRECL,
            std::string_view LEADER, Text STATUS);

}  // namespace vm
