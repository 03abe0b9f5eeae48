// What a Python host holds keeps alive what it points into. A member of a struct or class
// that is itself a struct, a class or a container comes out as a view into its owner, not
// a copy: its proxy keeps the owner's proxy, so that a field of a temporary
// ("skeleton.GetVertex(1).position") or the chains of a molecule whose holder is gone are
// never read from freed memory. (A molecule a parser returns keeps the parser:
// moleculeparsers.i.) Included last, when every proxy class exists.

#if defined(SWIGPYTHON)

%pythoncode %{
def _ve_view_keeps_owner(getter):
    def get(owner):
        value = getter(owner)
        # A proxy that does not own its object points into the owner's.
        if getattr(value, "this", None) is not None and not value.thisown:
            value._ve_owner = owner
        return value
    return get


def _ve_member_views_keep_owners():
    for proxy in list(globals().values()):
        if not isinstance(proxy, type) or "thisown" not in vars(proxy):
            continue
        for name, member in list(vars(proxy).items()):
            if name == "thisown" or not isinstance(member, property) or member.fget is None:
                continue
            setattr(proxy, name, property(_ve_view_keeps_owner(member.fget), member.fset,
                                          member.fdel, member.__doc__))


_ve_member_views_keep_owners()
%}
#endif
