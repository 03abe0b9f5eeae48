#pragma once

// One counted reference on libcurl's process-wide state. The first reference
// initialises it (which also brings up the platform's socket library), the last
// one tears it down. When the initialisation fails the reference counts for
// nothing and libcurl runs without it.
class CurlInstance
{
public:
    CurlInstance();
    ~CurlInstance();
    CurlInstance(const CurlInstance&) = delete;
    CurlInstance& operator=(const CurlInstance&) = delete;

    // True while libcurl's global state is initialised.
    static bool IsInitialised();
    // References currently counted, process-wide.
    static int Count();

private:
    bool m_counted = false;
};
