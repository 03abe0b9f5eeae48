// Included last by the files that include Xlib: sources compile in batches, and Xlib's
// macros (Status, Bool, None, ...) must not reach the files after them. No include guard:
// each includer takes the macros away again.
#undef Bool
#undef Status
#undef True
#undef False
#undef None
#undef Success
#undef Always
