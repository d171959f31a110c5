// The score file "HScoreDll.sav": the whole high-score table.
//   0   16                     SaveFileHeader, magic "HS13"
//   16  40                     ComplNumb (u32), HScoreNumb (u32), LastName (32 bytes)
//   56  slots x 4              for each slot in slot order, the u32 offset of its
//                              entry image from the start of the file
//   ..  rest                   the entry images of all slots, in slot order, back
//                              to back up to the end of the file
#pragma once

#include "score/hscore_table.h"

namespace hs {

constexpr char kScoreFileName[] = "HScoreDll.sav";

// Writes the module-wide table to the score file in the storage folder,
// replacing the old file only once the new one is complete on the disk.
// False, with nothing written, when the table has no slots; false, with the
// old file unchanged, when any step of the write fails or the file would be
// larger than kMaxScoreFileSize.
bool SaveScoreFile();

// Reads the score file into the module-wide table: LastName and the slots
// that exist both in the file and in the table. False, with the table
// unchanged, when there is no acceptable file (one larger than
// kMaxScoreFileSize is not read at all), when any offset or count in it
// reaches past its end, and when its images do not follow one another in
// slot order as the writer lays them out.
bool LoadScoreFile();

}  // namespace hs
