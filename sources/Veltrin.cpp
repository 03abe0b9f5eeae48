// The engine library is assembled from the objects of every module under sources/
// (see sources/CMakeLists.txt); this unit only gives the shared library a source of its own.
