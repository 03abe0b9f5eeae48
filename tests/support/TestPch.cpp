// Builds the precompiled GoogleTest and GoogleMock header that every test program reuses.
