// Builds the precompiled header of GoogleTest, GoogleMock, glm and the standard library
// that every test program reuses.
