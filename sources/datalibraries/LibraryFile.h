#pragma once
// The one way the data libraries read and write their catalogue files (durable replace,
// damaged files kept aside) and check names and stored paths, for the library modules
// built on this one (presentations).
#include "datalibraries/detail/LibraryFiles.h"
