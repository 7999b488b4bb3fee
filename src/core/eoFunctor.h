#pragma once

// The one shape of every algorithmic component: an object with a single virtual call operator.
class eoFunctorBase {
  public:
    virtual ~eoFunctorBase() = default;
};

template <class R>
class eoF : public eoFunctorBase {
  public:
    using result_type = R;
    virtual R operator()() = 0;
};

template <class A, class R>
class eoUF : public eoFunctorBase {
  public:
    using argument_type = A;
    using result_type = R;
    virtual R operator()(A) = 0;
};

template <class A1, class A2, class R>
class eoBF : public eoFunctorBase {
  public:
    using first_argument_type = A1;
    using second_argument_type = A2;
    using result_type = R;
    virtual R operator()(A1, A2) = 0;
};
