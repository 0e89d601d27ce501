// Keeps the program library non-empty while the program is being built up.
namespace vosk {}
