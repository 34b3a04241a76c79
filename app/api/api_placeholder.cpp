// The server client lands here.
