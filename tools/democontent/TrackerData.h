#pragma once

#include "tools/democontent/PlateSet.h"

#include <filesystem>
#include <string>
#include <vector>

namespace democontent {

// Builds the tracker data of every plate into FOLDER/NAME.mtd. The ratings compare each plate
// with all the others, so the set is made whole in a temporary folder and then put in place.
bool MakeTrackerData(const std::vector<Plate>& plates, const std::filesystem::path& folder,
                     int threads, std::string& error);

// True when FOLDER holds one data file per plate.
bool HasTrackerData(const std::vector<Plate>& plates, const std::filesystem::path& folder);

} // namespace democontent
