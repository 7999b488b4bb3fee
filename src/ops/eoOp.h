#pragma once

// Root of every variation operator; `kind` tells how many individuals it changes.
template <class EOT>
class eoOp {
  public:
    enum OpKind { unary = 0, quadratic = 2 };

    explicit eoOp(OpKind kind) : kind_(kind) {}
    virtual ~eoOp() = default;

    OpKind kind() const { return kind_; }

  private:
    OpKind kind_;
};
