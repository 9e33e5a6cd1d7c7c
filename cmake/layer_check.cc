// The layering check's shared objects hold nothing of their own: each is one library linked whole
// (cmake/Layers.cmake).
